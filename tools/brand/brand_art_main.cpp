// Writes the brand art files: the executable's icon, the app's logo, and the icon in the
// desktop's icon theme layout (one PNG per size: <folder>/<size>x<size>/apps/<name>.png).
//   quillmere_brand_art icon <file.ico>
//   quillmere_brand_art logo <file.png> <size>
//   quillmere_brand_art icon-theme <folder> <name>
#include "brand_art.h"
#include "image_files.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace {

// The canvas holds four doubles per pixel, so a logo of this size already needs 4096 * 4096 * 32
// bytes, or 512 MiB.
constexpr int kMaxLogoSize = 4096;

// A failed open leaves the stream in an error state in which write does nothing, so the single
// test at the end reports that case too.
bool WriteFile(const char* path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

// The same sizes as the executable's icon.
bool WriteIconTheme(const std::string& folder, const std::string& name) {
    for (int size : quillmere::brand::kAppIconSizes) {
        const std::string side = std::to_string(size);
        const std::filesystem::path apps = folder + "/" + side + "x" + side + "/apps";
        std::error_code error;
        std::filesystem::create_directories(apps, error);
        const std::string file = (apps / (name + ".png")).string();
        // The folder's error is tested first, so no image is drawn for a folder that could not be
        // made. A failure stops the loop, and the sizes written before it stay on disk.
        if (error || !WriteFile(file.c_str(),
                                quillmere::brand::EncodePng(quillmere::brand::DrawAppIcon(size)))) {
            return false;
        }
    }
    return true;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: quillmere_brand_art icon <file.ico> | logo <file.png> <size> | "
                 "icon-theme <folder> <name>\n");
    return 2;
}

}  // namespace

// Exit codes: 0 when the files were written, 1 when writing failed, 2 when the arguments do not
// fit a command.
int main(int argc, char** argv) {
    using namespace quillmere::brand;
    if (argc < 3) {
        return Usage();
    }
    const std::string_view what = argv[1];
    if (what == "icon" && argc == 3) {
        std::vector<BrandImage> images;
        for (int size : kAppIconSizes) {
            images.push_back(DrawAppIcon(size));
        }
        return WriteFile(argv[2], EncodeIco(images)) ? 0 : 1;
    }
    if (what == "logo" && argc == 4) {
        // atoi gives 0 for text that does not start with a number, which the range test below
        // turns into the usage message.
        const int size = std::atoi(argv[3]);
        if (size <= 0 || size > kMaxLogoSize) {
            return Usage();
        }
        return WriteFile(argv[2], EncodePng(DrawLogo(size))) ? 0 : 1;
    }
    if (what == "icon-theme" && argc == 4) {
        return WriteIconTheme(argv[2], argv[3]) ? 0 : 1;
    }
    return Usage();
}
