/* The code of Debian's stb_image_resize for the WebAssembly engine: natively it comes with
   libstb's shared library, which WebAssembly cannot link, so the header that holds it is
   compiled here once. */
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize.h>
