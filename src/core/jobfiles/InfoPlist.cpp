/*
 * Marks a directory as a quorvat document, choosing by kind between a package plist, a marker file
 * and a mere check that the directory exists. Both written files pass through WriteFile, which
 * turns the outcome of the replacement into an error number.
 */
#include "core/jobfiles/InfoPlist.h"

#include "platform/ReplaceFile.h"

#include <cerrno>

#include <sys/stat.h>

namespace {

std::string PlistText(const char* name, const char* type)
{
    // The name and type are inserted without XML escaping, so they must not contain "&" or "<".
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
                       "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                       "<plist version=\"1.0\">\n"
                       "<dict>\n"
                       "\t<key>CFBundleName</key>\n"
                       "\t<string>") +
           name +
           "</string>\n"
           "\t<key>CFBundlePackageType</key>\n"
           "\t<string>" +
           type +
           "</string>\n"
           "\t<key>CFBundleSignature</key>\n"
           "\t<string>QvPr</string>\n"
           "</dict>\n"
           "</plist>\n";
}

std::string MarkerText()
{
    const std::string stars(73, '*');
    const std::string bang = "*                                !!!!!                                  *";
    return stars + "\n" + bang + "\n" +
           "*   This file must be present for quorvat to recognize this directory   *\n"
           "*   as containing a valid quorvat document.                             *\n" +
           bang + "\n" + stars + "\n";
}

int WriteFile(const std::string& path, const std::string& text)
{
    // Clearing errno keeps an older error from being reported. EIO stands in when the replacement
    // fails without setting it, since returning 0 would mean success.
    errno = 0;
    if (ReplaceFileContents(path, text.data(), text.size()) == ReplaceFileResult::Done)
        return 0;
    return errno != 0 ? errno : EIO;
}

int WritePackagePlist(const std::string& directory)
{
    const std::string contents = directory + "/Contents";
    struct stat info
    {};
    // An existing "Contents" is accepted, so a package can be marked again, but a file or link in
    // its place is an error.
    if (::mkdir(contents.c_str(), 0700) != 0 &&
        !(errno == EEXIST && ::lstat(contents.c_str(), &info) == 0 && S_ISDIR(info.st_mode)))
        return errno != 0 ? errno : EEXIST;
    return WriteFile(contents + "/Info.plist", PlistText("Quorvat Molecule List", "Qlst"));
}

} // namespace

int WriteInfoPlist(const std::string& directory, int kind)
{
    if (kind == kInfoPlistMoleculeList)
        return WritePackagePlist(directory);
    if (kind >= kInfoPlistDirectoryDocument && kind <= 2)
        return WriteFile(directory + "/_quorvatdir", MarkerText());
    // No file manager flag marks a package on this platform: the directory
    // need only exist.
    struct stat info
    {};
    // Kind 3, negative kinds and those above 4 end here; unlike the check on "Contents", stat
    // follows a link.
    return ::stat(directory.c_str(), &info) == 0 ? 0 : errno;
}
