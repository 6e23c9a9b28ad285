// cabinet-pack-icons ICON APP_ID OUT_DIR
// Writes the game's icon as OUT_DIR/NxN/apps/APP_ID.png in the hicolor sizes
// (those up to a PNG's own size; every one for an SVG). The icon must be a
// square PNG of 256 px or more, or an SVG.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <array>
#include <filesystem>
#include <iostream>
#include <string>

#include "cabinet/base/object_ptr.h"
#include "cabinet/base/text.h"

namespace {

namespace fs = std::filesystem;
using cabinet::glib::ErrorPtr;
using cabinet::glib::ObjectPtr;

constexpr int kSmallestSource = 256;
constexpr std::array<int, 8> kSizes{16, 24, 32, 48, 64, 128, 256, 512};

bool isSvg(const fs::path& path) {
  return cabinet::base::equalsIgnoringCase(path.extension().string(), ".svg");
}

// An empty answer means the icon can be used.
std::string checkSource(const fs::path& icon) {
  int width = 0;
  int height = 0;
  GdkPixbufFormat* format = gdk_pixbuf_get_file_info(icon.c_str(), &width, &height);
  if (!format) return "it is no image this machine can read";
  // The format itself belongs to the library; its name is ours to free.
  const cabinet::glib::CharPtr formatName(gdk_pixbuf_format_get_name(format));
  const std::string name = formatName ? formatName.get() : "";
  if (isSvg(icon)) return name == "svg" ? "" : "it is named .svg but holds no SVG";
  if (name != "png") return "it must be a PNG or an SVG";
  if (width != height) return "a PNG icon must be square";
  if (width < kSmallestSource) return "a PNG icon must be 256 px or more";
  return {};
}

std::string render(const fs::path& icon, int size, ObjectPtr<GdkPixbuf>& out) {
  ErrorPtr error;
  if (isSvg(icon)) {
    out = ObjectPtr<GdkPixbuf>::adopt(
        gdk_pixbuf_new_from_file_at_size(icon.c_str(), size, size, error.out()));
  } else {
    auto source = ObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_file(icon.c_str(), error.out()));
    if (source)
      out = ObjectPtr<GdkPixbuf>::adopt(
          gdk_pixbuf_scale_simple(source.get(), size, size, GDK_INTERP_HYPER));
  }
  if (error) return error->message;
  return out ? "" : "cannot scale it";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: cabinet-pack-icons ICON APP_ID OUT_DIR\n";
    return 2;
  }
  const fs::path icon = argv[1];
  const std::string appId = argv[2];
  const fs::path out = argv[3];
  if (std::string why = checkSource(icon); !why.empty()) {
    std::cerr << "cabinet-pack-icons: cannot use " << icon.string() << " as the icon: " << why
              << "\n";
    return 1;
  }
  int sourceSize = 0;
  gdk_pixbuf_get_file_info(icon.c_str(), &sourceSize, nullptr);
  for (int size : kSizes) {
    if (!isSvg(icon) && size > sourceSize) break;
    ObjectPtr<GdkPixbuf> pixbuf;
    std::string error = render(icon, size, pixbuf);
    const std::string folder = std::to_string(size) + "x" + std::to_string(size);
    const fs::path target = out / folder / "apps" / (appId + ".png");
    std::error_code made;
    fs::create_directories(target.parent_path(), made);
    ErrorPtr saved;
    if (error.empty() &&
        !gdk_pixbuf_save(pixbuf.get(), target.c_str(), "png", saved.out(), nullptr))
      error = saved->message;
    if (!error.empty()) {
      std::cerr << "cabinet-pack-icons: " << target.string() << ": " << error << "\n";
      return 1;
    }
  }
  return 0;
}
