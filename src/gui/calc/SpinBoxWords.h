#pragma once

// The words the multiplicity and state spin boxes show for some values.
#include <QString>

#include <utility>

// The value of the first word the trimmed text starts with (any letter
// case), else of the text as a decimal integer, else `fallback`.
template <size_t N>
int ValueFromSpinWords(const QString& text, const std::pair<int, const char*> (&words)[N],
                       int fallback)
{
    const QString trimmed = text.trimmed();
    for (const auto& word : words)
        if (trimmed.startsWith(QLatin1String(word.second), Qt::CaseInsensitive))
            return word.first;
    bool ok = false;
    const int value = trimmed.toInt(&ok, 10);
    return ok ? value : fallback;
}

// The word of the value, else the value in decimal.
template <size_t N>
QString TextFromSpinWords(int value, const std::pair<int, const char*> (&words)[N])
{
    for (const auto& word : words)
        if (word.first == value)
            return QString::fromLatin1(word.second);
    return QString("%1").arg(value, 0);
}
