#include "startup/WindowIcon.h"

#include "startup/IconPicture.h"
#include "startup/JpegPicture.h"

#include <memory>
#include <string_view>

namespace qvz {

namespace resources {
// resources/qvzmenu.ico, compiled in (EmbedFile.cmake).
extern const std::string_view kBuiltinWindowIcon;
}

namespace {

// A JPEG is no usual icon, but it is a picture: it is read whole, opaque.
std::vector<platform::IconImage> decodeJpegIcon(std::string_view bytes)
{
    platform::Picture picture;
    try {
        // One pixel more than the bound tells a picture past it.
        picture = decodeJpeg(bytes, kMaxIconSide + 1, kMaxIconSide + 1);
    } catch (const JpegError& error) {
        throw IconError(error.what());
    }
    if (picture.width > kMaxIconSide || picture.height > kMaxIconSide)
        throw IconError("it is more than " + std::to_string(kMaxIconSide) + " pixels on a side");
    platform::IconImage image;
    image.width = picture.width;
    image.height = picture.height;
    image.pixels.reserve(picture.pixels.size());
    for (uint32_t pixel : picture.pixels)
        image.pixels.push_back(0xFF000000u | pixel);
    return { scaledToFit(std::move(image), kLargestWindowIcon) };
}

// The pictures of the menu's icon file; throws IconError with the reason
// when there are none to use.
std::vector<platform::IconImage> readIconFile(platform::FileSystem& files, const std::string& path)
{
    std::optional<std::string> bytes = platform::readFileHead(files, path, kMaxIconFileBytes + 1);
    if (!bytes) {
        std::string reason;
        files.openFile(path, reason);
        throw IconError("it cannot be read" + (reason.empty() ? std::string() : " (" + reason + ")"));
    }
    if (bytes->size() > kMaxIconFileBytes)
        throw IconError("it is larger than " + std::to_string(kMaxIconFileBytes / (1024 * 1024)) + " MiB");
    if (iconFormatOf(*bytes) == IconFormat::Jpeg)
        return decodeJpegIcon(*bytes);
    return decodeIconFile(*bytes);
}

}

std::vector<platform::IconImage> builtinWindowIcon()
{
    try {
        return decodeIconFile(resources::kBuiltinWindowIcon);
    } catch (const IconError&) {
        // A unit test keeps the built-in icon readable; without it the
        // window manager shows its own.
        return {};
    }
}

WindowIcon chooseWindowIcon(platform::FileSystem& files, const SettingsReader& settings)
{
    WindowIcon icon;
    icon.value = readAutorunSetting(settings, autorun::kIcon);
    icon.reference = iconReferenceFor(launchFolder(files), icon.value);
    switch (icon.reference.kind) {
    case IconReference::Kind::None:
        break;
    case IconReference::Kind::ProgramResource:
        icon.refusal = "it names an icon inside a program, which cannot be read here";
        break;
    case IconReference::Kind::OutsideFolder:
        icon.refusal = "it names a file outside the menu folder";
        break;
    case IconReference::Kind::File:
        icon.path = platform::resolveWindowsCase(files, icon.reference.path);
        if (!icon.path) {
            icon.refusal = "there is no such file";
            break;
        }
        try {
            icon.images = readIconFile(files, *icon.path);
            icon.ownIcon = false;
        } catch (const IconError& error) {
            icon.refusal = error.what();
        }
        break;
    }
    if (icon.ownIcon)
        icon.images = builtinWindowIcon();
    return icon;
}

}
