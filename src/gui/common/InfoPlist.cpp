/*
 * Writes the property list that marks a directory as a package and reports failure as an errno
 * value. WriteInfoPlist checks the kind, makes Contents, then hands the text built by PlistText to
 * ReplaceFileContents.
 */
#include "gui/common/InfoPlist.h"

#include "platform/ReplaceFile.h"

#include <cerrno>

#include <sys/stat.h>

namespace {

// Name and type go in unescaped, so pass text without XML markup characters.
std::string PlistText(const char* name, const char* type)
{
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

} // namespace

int WriteInfoPlist(const std::string& directory, int kind)
{
    if (kind != kInfoPlistMoleculeList)
        return EINVAL;
    const std::string contents = directory + "/Contents";
    struct stat info
    {};
    // An existing Contents passes only when it is a real directory: lstat does not follow a
    // symbolic link, so a link there yields EEXIST.
    if (::mkdir(contents.c_str(), 0700) != 0 &&
        !(errno == EEXIST && ::lstat(contents.c_str(), &info) == 0 && S_ISDIR(info.st_mode)))
        return errno != 0 ? errno : EEXIST;
    const std::string text = PlistText("Quorvat Molecule List", "Qlst");
    if (ReplaceFileContents(contents + "/Info.plist", text.data(), text.size()) !=
        ReplaceFileResult::Done)
        return EIO;
    return 0;
}
