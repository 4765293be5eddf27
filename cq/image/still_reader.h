#pragma once
// Stills read for the editor: described (size as shown, EXIF orientation,
// type, colour profile, bits a channel) and decoded upright at a longest
// side, colour-managed to sRGB unless HDR, and encoded again as JPEG or PNG.
// The names are the engine's (dravkit::ui), which callers everywhere use;
// the code lives here because it reads through the system's image
// libraries. Any thread may call; nothing is shared between calls.

#include <cstdint>
#include <string>

#include "cq/image/still_formats.h"
#include "dravkit/ui/media_info.h"
#include "dravkit/ui/picture.h"

namespace dravkit::ui {

enum class StillPixels { Rgba8Premultiplied, Rgba16Premultiplied };

// "public.jpeg", "public.png", "public.tiff", "public.heic", the usual type
// identifiers of BMP, GIF and WebP, else "public.image".
const char* stillTypeName(cq::image::StillKind kind);

class StillDecoder {
public:
    // Reads the file's header only; false with "not an image the image
    // reader can read (...)".
    bool open(const std::string& path, std::string& error);
    void describe(quor::StillInfo& info) const;
    // Decodes at a longest side (0: whole), scaled before it is turned
    // upright. On failure the picture is emptied.
    bool decode(const quor::StillInfo& info, int longestSide, StillPixels format, bool colourManage, Picture& picture,
                std::string& error) const;

    uint32_t width() const { return header_.width; }
    uint32_t height() const { return header_.height; }

private:
    std::string path_;
    cq::image::StillHeader header_;
};

// The still's description and one or two 8-bit colour-managed pictures;
// false when any picture asked for could not be made.
bool readStill(const std::string& path, int longestSide, Picture& picture, Picture* second, int secondSide,
               quor::StillInfo* info, std::string& error);
// One picture: HDR stills (a PQ or HLG profile, when allowed) keep their
// colours, and deep stills come as 16-bit where allowed.
bool readStillDeep(const std::string& path, int longestSide, bool hdrAllowed, bool sixteenBitAllowed,
                   Picture& picture, quor::StillInfo* info, std::string& error);
bool describeStill(const std::string& path, quor::StillInfo& info, std::string& error);
// The whole still upright as JPEG bytes (a JPEG, quality 0.92) or PNG bytes
// (anything else), with "image/jpeg" or "image/png".
bool encodeStill(const std::string& path, std::string& bytes, std::string& type, int& width, int& height,
                 std::string& error);

}  // namespace dravkit::ui
