// FreeType init, and a rendered glyph when a font file is given.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <cstdio>

int main(int argc, char** argv) {
    FT_Library lib;
    if (FT_Init_FreeType(&lib) != 0) {
        std::printf("freetype: init failed\n");
        return 1;
    }
    FT_Int major, minor, patch;
    FT_Library_Version(lib, &major, &minor, &patch);
    // Stays -1 when no glyph was rendered; 0 means one was rendered but left no ink.
    int ink = -1;
    FT_Face face;
    if (argc > 1 && FT_New_Face(lib, argv[1], 0, &face) == 0) {
        FT_Set_Pixel_Sizes(face, 0, 24);
        if (FT_Load_Char(face, 'A', FT_LOAD_RENDER) == 0) {
            ink = 0;
            const FT_Bitmap& b = face->glyph->bitmap;
            // Rows lie pitch bytes apart, which can be more than width. Each byte is a coverage of
            // 0 to 255, counted as ink above 128.
            for (unsigned y = 0; y < b.rows; ++y)
                for (unsigned x = 0; x < b.width; ++x) ink += b.buffer[y * b.pitch + x] > 128;
        }
        FT_Done_Face(face);
    }
    std::printf("freetype %d.%d.%d: glyph A has %d inked pixels\n", major, minor, patch, ink);
    FT_Done_FreeType(lib);
    // Without a font argument a working init is enough; with one, both -1 and 0 fail.
    return argc > 1 && ink <= 0 ? 1 : 0;
}
