// Encodes a gradient as BGRX JPEG (quality 70, 4:2:0), decodes it and compares.
#include <turbojpeg.h>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main() {
    const int w = 320, h = 240;
    std::vector<unsigned char> in(w * h * 4), out(w * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char* p = &in[(y * w + x) * 4];
            // Integer division keeps the gradient within a byte: x = 319 gives 319 * 255 / 320 =
            // 254.
            p[0] = x * 255 / w;
            p[1] = y * 255 / h;
            p[2] = 128;
            p[3] = 0;
        }
    tjhandle enc = tjInitCompress(), dec = tjInitDecompress();
    // Null with size 0 lets TurboJPEG allocate the output itself, hence tjFree below.
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // The order matters: decoding runs only after encoding has succeeded and set jpeg and size.
    if (!enc || !dec ||
        tjCompress2(enc, in.data(), w, 0, h, TJPF_BGRX, &jpeg, &size, TJSAMP_420, 70, 0) != 0 ||
        tjDecompress2(dec, jpeg, size, out.data(), w, 0, h, TJPF_BGRX, 0) != 0) {
        std::printf("turbojpeg failed: %s\n", tjGetErrorStr2(enc));
        return 1;
    }
    long worst = 0;
    // Every fourth byte is BGRX padding, which JPEG does not carry, so it is left out. The others
    // may differ a little because the compression is lossy.
    for (int i = 0; i < w * h * 4; ++i)
        if (i % 4 != 3) worst = std::max(worst, std::labs(long(in[i]) - long(out[i])));
    std::printf("turbojpeg: %lu bytes, largest channel error %ld\n", size, worst);
    tjFree(jpeg);
    tjDestroy(enc);
    tjDestroy(dec);
    return worst <= 16 ? 0 : 1;
}
