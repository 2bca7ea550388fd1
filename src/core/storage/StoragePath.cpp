/*
 * Takes apart two kinds of path text: the slash-separated paths that address items inside a
 * compound file, and a settings string that lists directories. The two storage-path functions scan
 * the text once and keep no state. PathComponent cuts an overlong name short without complaint, so
 * the length rule is enforced only by IsValidStoragePath. The list parser fills the caller's list
 * and message stack, emptying both first.
 */
#include "core/storage/StoragePath.h"

#include "core/storage/MsgStack.h"
#include "core/storage/StringHelpers.h"
#include "platform/BundlePath.h"

int PathComponent(std::string_view path, int n, CEntryName& name)
{
    if (path.empty())
        return -1;
    name.fill(0);
    if (path.front() != '/')
        return -1;
    int count = 0;
    size_t stored = 0;
    for (const char c : path) {
        // Each slash opens the next component, so for "/a/b" and n = 1 the second slash makes
        // count 2 and returns 2 with "a" stored.
        if (c == '/') {
            if (++count > n)
                return 2;
            continue;
        }
        // Stopping at 31 characters leaves the last two bytes zero as the terminator.
        if (count == n && stored < 31) {
            name[2 * stored] = static_cast<uint8_t>(c);
            ++stored;
        }
    }
    return count == n ? 1 : 0;
}

int IsValidStoragePath(std::string_view path)
{
    if (path.empty() || path.front() != '/')
        return -1;
    size_t componentLength = 0;
    for (size_t i = 1; i < path.size(); ++i) {
        if (path[i] == '/') {
            if (componentLength == 0)
                return -1;
            componentLength = 0;
        } else if (path[i] == '\0') {
            // A stored name ends at its first NUL: "/a\0b" would address "/a".
            return -1;
        } else if (++componentLength >= 32) {
            return -1;
        }
    }
    // A zero length here means a bare "/" or a trailing slash.
    return componentLength > 0 ? 1 : -1;
}

bool ParseDirectoryList(std::string_view text, std::vector<std::string>& paths, CMsgStack& messages,
                        bool relativeToBundle)
{
    messages.Clear();
    paths.clear();
    std::string list(text);
    TrimLeft(list);
    TrimRight(list);
    const auto finishPath = [&paths](std::string& path) {
        TrimRight(path, "/ ");
        if (!path.empty())
            paths.push_back(path);
        path.clear();
    };
    std::string current;
    bool inPath = false;
    for (size_t i = 0; i < list.size(); ++i) {
        const char c = list[i];
        // Between paths only blanks may precede the first character, so "/a||/b" fails at the
        // second bar, while a trailing bar is harmless.
        if (!inPath) {
            if (c == '/' || c == '.') {
                current += c;
                inPath = true;
            } else if (c != ' ' && c != '\t') {
                messages.Add(kMsgFailure, "Path must start with \"/\" or \".\".", __FILE__,
                             __LINE__);
                return false;
            }
        } else if (c == '|') {
            finishPath(current);
            inPath = false;
        } else if (std::string_view(":*?\"<>").find(c) != std::string_view::npos) {
            messages.Add(kMsgFailure,
                         list.substr(0, i + 1) + " <-- characters :*?\"<> not allowed in path.",
                         __FILE__, __LINE__);
            return false;
        } else {
            current += c;
        }
    }
    finishPath(current);
    if (relativeToBundle) {
        for (std::string& path : paths) {
            // path[0] exists because finishPath drops empty entries; "./x" becomes the bundle path
            // plus "/x".
            if (path[0] == '.')
                path = GetBundlePath() + path.substr(1);
        }
    }
    return true;
}
