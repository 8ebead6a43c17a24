// Links every installed library through its imported target and calls one
// export of each that needs no window and no sensor.
#include <calpost.h>
#include <cstdio>
#include <grayscope.h>
#include <kordex.h>
#include <toneforge.h>

int main()
{
    char home[256] = {};
    KX_GetHomeDirectory(home);
    int32_t width = 0, height = 0;
    KXACQ_GetFrameDim(&width, &height);
    std::printf("kordex %s %dx%d unicode %d/%d\n", home, width, height, KX_IsUnicode(), GSC_IsUnicode());
    CalpostFree(nullptr);
    ImgProc_IntraOral toneforge;
    (void)toneforge;
    return width > 0 && height > 0 ? 0 : 1;
}
