#include "shell/linux/freetype_renderer.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_WINFONTS_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <type_traits>
#include <utility>

namespace linux_desktop {
namespace {

// fonts-wine's files of "MS Sans Serif": the 96-dpi and the 120-dpi sizes.
constexpr const char* BitmapFontFiles[] = {"sserife.fon", "sseriff.fon"};
constexpr const char* DebianWineFontDir = "/usr/share/wine/fonts";
constexpr const char* BitmapFamily = board::DefaultFontName.data();
constexpr const char* SansFamily = "DejaVu Sans";

using board::DesignCellHeight;
using board::DesignPointSize;
using board::PointsPerInch;
constexpr std::int32_t DesignCharHeight = -board::DesignFontHeight;

// From this weight on every face is drawn bold by one overstrike, each glyph
// twice one pixel apart, as the system makes bold text of a face without a
// bold weight. The bitmap faces have none; the fallback is drawn alike, so
// that both give text of the same widths.
constexpr std::int32_t BoldWeight = 600;

struct FaceDeleter {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using FacePtr = std::unique_ptr<std::remove_pointer_t<FT_Face>, FaceDeleter>;

// A face opened at one size, with the cell metrics text is laid out by.
struct SizedFace {
    // Null: no face, blank cells. Shared where one strike stands in for
    // another request.
    std::shared_ptr<std::remove_pointer_t<FT_Face>> Face;
    bool IsStrike = false;  // a bitmap strike, whose one size never changes
    std::int32_t CellHeight = DesignCellHeight;
    std::int32_t Ascent = 0;
    std::string Description = "none";
};

// What the font asks for. A negative height is the character height (cell
// minus internal leading), a positive one the cell height, 0 the default.
struct Request {
    std::int32_t Pixels = DesignCharHeight;
    bool IsCellHeight = false;

    std::int32_t CharHeight() const {
        return IsCellHeight ? std::max(1, Pixels * DesignCharHeight / DesignCellHeight) : Pixels;
    }
    // Rounded up, as the bitmap faces' leading is: 13 for 11, 16 for 13.
    std::int32_t CellHeight() const {
        return IsCellHeight ? Pixels : (Pixels * DesignCellHeight + DesignCharHeight - 1) / DesignCharHeight;
    }
    // The screen resolution this height stands for, to tell the 96- from the 120-dpi sizes.
    std::int32_t ImpliedDpi() const { return CharHeight() * PointsPerInch / DesignPointSize; }
};

Request ReadRequest(const board::FontSpec& font) {
    if (font.Height < 0) return {-font.Height, false};
    if (font.Height > 0) return {font.Height, true};
    return {};
}

// A font file's bytes, read once: FreeType parses each of its faces from
// them, where opening each face by name would read the file again.
using FontBytes = std::shared_ptr<const std::vector<FT_Byte>>;

// The .fon files hold a few small faces; anything far larger is no such file.
constexpr std::uintmax_t MaxBitmapFontFileSize = 4 << 20;

FontBytes ReadFontFile(const std::filesystem::path& file) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error || size == 0 || size > MaxBitmapFontFileSize) return nullptr;
    std::ifstream in(file, std::ios::binary);
    auto bytes = std::make_shared<std::vector<FT_Byte>>();
    bytes->reserve(std::size_t(size));
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) return nullptr;
    return bytes;
}

FacePtr OpenFace(FT_Library library, const FontBytes& bytes, FT_Long index) {
    FT_Face raw = nullptr;
    if (FT_New_Memory_Face(library, bytes->data(), FT_Long(bytes->size()), index, &raw) != 0) return nullptr;
    return FacePtr(raw);
}

struct StrikeCandidate {
    std::filesystem::path File;
    FontBytes Bytes;
    FT_Long Index = 0;
    std::int32_t PixelHeight = 0;
    std::int32_t InternalLeading = 0;
    std::int32_t Ascent = 0;
    std::int32_t Dpi = 0;
};

std::vector<StrikeCandidate> ListStrikes(FT_Library library, const std::vector<std::filesystem::path>& dirs) {
    std::vector<StrikeCandidate> strikes;
    std::vector<std::filesystem::path> seen;
    for (const auto& dir : dirs) {
        for (const char* name : BitmapFontFiles) {
            std::error_code error;
            const auto file = std::filesystem::weakly_canonical(dir / name, error);
            if (error || !std::filesystem::is_regular_file(file, error)) continue;
            if (std::find(seen.begin(), seen.end(), file) != seen.end()) continue;
            seen.push_back(file);
            const FontBytes bytes = ReadFontFile(file);
            if (!bytes) continue;
            // A .fon file holds one face per fixed size.
            FT_Long count = 1;
            for (FT_Long index = 0; index < count; ++index) {
                const FacePtr face = OpenFace(library, bytes, index);
                if (!face) break;
                count = face->num_faces;
                FT_WinFNT_HeaderRec header{};
                if (FT_Get_WinFNT_Header(face.get(), &header) != 0 || face->num_fixed_sizes < 1) continue;
                strikes.push_back({file, bytes, index, header.pixel_height, header.internal_leading, header.ascent,
                                   header.vertical_resolution});
            }
        }
    }
    return strikes;
}

// The strike whose height matches; among equals, the one made for the
// resolution the height implies; otherwise the nearest.
std::optional<StrikeCandidate> ChooseStrike(const std::vector<StrikeCandidate>& strikes, const Request& request) {
    std::optional<StrikeCandidate> best;
    auto cost = [&](const StrikeCandidate& s) {
        const std::int32_t height = request.IsCellHeight ? s.PixelHeight : s.PixelHeight - s.InternalLeading;
        return std::pair{std::abs(height - request.Pixels), std::abs(s.Dpi - request.ImpliedDpi())};
    };
    for (const auto& strike : strikes)
        if (!best || cost(strike) < cost(*best)) best = strike;
    return best;
}

std::optional<SizedFace> OpenStrike(FT_Library library, const StrikeCandidate& strike) {
    FacePtr face = OpenFace(library, strike.Bytes, strike.Index);
    if (!face) return std::nullopt;
    // FreeType leaves a .fon face without a selected charmap; its one charmap maps the font's code page.
    if (face->num_charmaps < 1 || FT_Set_Charmap(face.get(), face->charmaps[0]) != 0) return std::nullopt;
    if (FT_Select_Size(face.get(), 0) != 0) return std::nullopt;
    SizedFace sized;
    // A face parsed from memory reads it as long as it lives.
    sized.Face = {face.release(), [bytes = strike.Bytes](FT_Face f) { FT_Done_Face(f); }};
    sized.IsStrike = true;
    sized.CellHeight = strike.PixelHeight;
    sized.Ascent = strike.Ascent;
    sized.Description = strike.File.filename().string() + " #" + std::to_string(strike.Index) + " " +
                        std::to_string(strike.PixelHeight) + "px ascent " + std::to_string(strike.Ascent) +
                        " leading " + std::to_string(strike.InternalLeading) + " " + std::to_string(strike.Dpi) + "dpi";
    return sized;
}

struct FontFile {
    std::filesystem::path Path;
    int Index = 0;
};

std::optional<FontFile> FindSansFace() {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(SansFamily));
    if (pattern == nullptr) return std::nullopt;
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (match == nullptr) return std::nullopt;
    std::optional<FontFile> found;
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
        found = FontFile{reinterpret_cast<const char*>(file), index};
    }
    FcPatternDestroy(match);
    return found;
}

std::optional<SizedFace> OpenSans(FT_Library library, const Request& request) {
    const auto file = FindSansFace();
    if (!file) return std::nullopt;
    FT_Face raw = nullptr;
    if (FT_New_Face(library, file->Path.c_str(), file->Index, &raw) != 0) return std::nullopt;
    FacePtr face(raw);
    if (!FT_IS_SCALABLE(face.get())) return std::nullopt;
    const std::int32_t charHeight = request.CharHeight();
    // A negative font height asks for the character height: the em square is set to it.
    if (FT_Set_Pixel_Sizes(face.get(), 0, FT_UInt(charHeight)) != 0) return std::nullopt;
    SizedFace sized;
    sized.CellHeight = request.CellHeight();
    // The baseline splits the cell as the face's ascender and descender split its height.
    const double ascender = face->ascender;
    const double descender = -double(face->descender);
    const double ratio = ascender + descender > 0 ? ascender / (ascender + descender) : 0.8;
    sized.Ascent = std::clamp(std::int32_t(std::lround(sized.CellHeight * ratio)), 0, sized.CellHeight);
    sized.Description = file->Path.filename().string() + " #" + std::to_string(file->Index) + " outline " +
                        std::to_string(charHeight) + "px cell " + std::to_string(sized.CellHeight);
    sized.Face = std::move(face);
    return sized;
}

bool BitmapInk(const FT_Bitmap& bitmap, std::int32_t x, std::int32_t y) {
    const std::ptrdiff_t pitch = bitmap.pitch;
    // A negative pitch stores the rows bottom-up.
    const unsigned char* row =
        pitch >= 0 ? bitmap.buffer + y * pitch : bitmap.buffer + (std::ptrdiff_t(bitmap.rows) - 1 - y) * -pitch;
    if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) return (row[x >> 3] & (0x80 >> (x & 7))) != 0;
    if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) return row[x] >= 128;
    return false;
}

// Sets the glyph's pixels in the mask with the glyph's origin at (originX, baseline).
void StampGlyph(board::TextMask& mask, const FT_GlyphSlot slot, std::int32_t originX, std::int32_t baseline) {
    const FT_Bitmap& bitmap = slot->bitmap;
    const std::int32_t left = originX + slot->bitmap_left;
    const std::int32_t top = baseline - slot->bitmap_top;
    const std::int32_t x0 = std::max(0, -left);
    const std::int32_t y0 = std::max(0, -top);
    const std::int32_t x1 = std::min(std::int32_t(bitmap.width), mask.Width - left);
    const std::int32_t y1 = std::min(std::int32_t(bitmap.rows), mask.Height - top);
    for (std::int32_t y = y0; y < y1; ++y)
        for (std::int32_t x = x0; x < x1; ++x)
            if (BitmapInk(bitmap, x, y))
                mask.Ink[std::size_t(top + y) * std::size_t(mask.Width) + std::size_t(left + x)] = 1;
}

board::TextMask BlankMask(std::int32_t width, std::int32_t height) {
    board::TextMask mask;
    mask.Width = std::max(0, width);
    mask.Height = std::max(0, height);
    mask.Ink =
        std::make_unique<std::uint8_t[]>(std::max<std::size_t>(1, std::size_t(mask.Width) * std::size_t(mask.Height)));
    return mask;
}

}  // namespace

FontSources FontSources::System() {
    FontSources sources;
    sources.BitmapFontDirs.emplace_back(DebianWineFontDir);
    // Where Debian's copy is installed nothing more is needed; asking
    // fontconfig would load its whole configuration and caches at start-up.
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::path(DebianWineFontDir) / "sserife.fon", error)) return sources;
    // fontconfig rarely lists .fon files, but where it does, their directory is the one to use.
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
    if (pattern != nullptr && objects != nullptr) {
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(BitmapFamily));
        if (FcFontSet* fonts = FcFontList(nullptr, pattern, objects)) {
            for (int i = 0; i < fonts->nfont; ++i) {
                FcChar8* file = nullptr;
                if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
                auto dir = std::filesystem::path(reinterpret_cast<const char*>(file)).parent_path();
                auto& dirs = sources.BitmapFontDirs;
                if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.push_back(std::move(dir));
            }
            FcFontSetDestroy(fonts);
        }
    }
    if (objects != nullptr) FcObjectSetDestroy(objects);
    if (pattern != nullptr) FcPatternDestroy(pattern);
    return sources;
}

struct FreeTypeRenderer::Impl {
    FT_Library Library = nullptr;
    FontSources Sources;
    std::optional<std::vector<StrikeCandidate>> Strikes;  // listed on first use
    std::map<std::pair<std::int32_t, bool>, SizedFace> Faces;

    explicit Impl(FontSources sources) : Sources(std::move(sources)) {
        if (FT_Init_FreeType(&Library) != 0) Library = nullptr;
    }
    ~Impl() {
        Faces.clear();
        if (Library != nullptr) FT_Done_FreeType(Library);
    }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    SizedFace& FaceFor(const Request& request) {
        const auto key = std::pair{request.Pixels, request.IsCellHeight};
        if (auto it = Faces.find(key); it != Faces.end()) return it->second;
        return Faces.emplace(key, Open(request)).first->second;
    }

    SizedFace Open(const Request& request) {
        if (Library != nullptr) {
            if (!Strikes) Strikes = ListStrikes(Library, Sources.BitmapFontDirs);
            if (const auto strike = ChooseStrike(*Strikes, request)) {
                if (auto face = OpenStrike(Library, *strike)) return std::move(*face);
                // Opening failed (memory, most likely): a strike already
                // open, the tile's, draws as well and asks for nothing
                // more, where fontconfig would load its whole configuration.
                for (const auto& [key, open] : Faces)
                    if (open.IsStrike && open.Face) return open;
            }
            if (Sources.SansFallback)
                if (auto face = OpenSans(Library, request)) return std::move(*face);
        }
        SizedFace none;
        none.CellHeight = request.CellHeight();
        return none;
    }
};

FreeTypeRenderer::FreeTypeRenderer() : FreeTypeRenderer(FontSources::System()) {}
FreeTypeRenderer::FreeTypeRenderer(FontSources sources) : impl_(std::make_unique<Impl>(std::move(sources))) {}
FreeTypeRenderer::~FreeTypeRenderer() = default;

board::TextMask FreeTypeRenderer::Render(std::string_view text, const board::FontSpec& font) {
    const Request request = ReadRequest(font);
    SizedFace& sized = impl_->FaceFor(request);
    // Drawn twice, one pixel apart, each glyph one pixel wider.
    const std::int32_t boldExtra = font.Weight >= BoldWeight ? 1 : 0;
    if (!sized.Face) {
        // No face: a blank cell about as wide as the text would be (half the character height per character).
        const std::int32_t perChar = std::max(1, request.CharHeight() / 2) + boldExtra;
        return BlankMask(perChar * std::int32_t(text.size()), sized.CellHeight);
    }
    FT_Face face = sized.Face.get();
    constexpr FT_Int32 loadFlags = FT_LOAD_RENDER | FT_LOAD_TARGET_MONO;

    // First the advances, for the cell's width; then the glyphs into it.
    auto load = [&](char c) {
        const FT_UInt glyph = FT_Get_Char_Index(face, FT_ULong(static_cast<unsigned char>(c)));
        return FT_Load_Glyph(face, glyph, loadFlags) == 0;
    };
    auto advance = [&] { return std::int32_t((face->glyph->advance.x + 32) >> 6); };
    std::int32_t width = 0;
    for (char c : text)
        if (load(c)) width += advance() + boldExtra;

    board::TextMask mask = BlankMask(width, sized.CellHeight);
    std::int32_t penX = 0;
    for (char c : text) {
        if (!load(c)) continue;
        StampGlyph(mask, face->glyph, penX, sized.Ascent);
        if (boldExtra != 0) StampGlyph(mask, face->glyph, penX + 1, sized.Ascent);
        penX += advance() + boldExtra;
    }
    return mask;
}

std::string FreeTypeRenderer::FaceDescription(const board::FontSpec& font) {
    return impl_->FaceFor(ReadRequest(font)).Description;
}

}  // namespace linux_desktop
