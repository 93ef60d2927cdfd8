"""Loads the engine library (libbmpdither) through cffi's ABI mode: no compiler is needed to
install the package. Where it looks, in order: the file named by BMPDITHER_LIBRARY, a copy
inside the package, then the system's loader (ldconfig cache, LD_LIBRARY_PATH, PATH on
Windows)."""
import os
import sys

from cffi import FFI

CDEF = """
typedef struct bmpdither_options {
    size_t size;
    uint64_t max_pixels;
    int method;
    int gray;
    int palette;
    int invert;
    int serpentine;
    int depth;
    int format;
    int background;
    unsigned threads;
    unsigned reserved;
    unsigned dpi;
} bmpdither_options;

typedef struct bmpdither_error {
    int code;
    int subject;
    long system_error;
    char reason[256];
} bmpdither_error;

const char* bmpdither_version(void);
void bmpdither_options_init(bmpdither_options* options);
void bmpdither_options_init_sized(bmpdither_options* options, size_t size);
int bmpdither_file(const char* input, const char* output, const bmpdither_options* options,
                   bmpdither_error* error);
int bmpdither_memory(const void* input, size_t input_size, const bmpdither_options* options,
                     void** output, size_t* output_size, bmpdither_error* error);
void bmpdither_free(void* block);
int bmpdither_pixels(const void* pixels, int layout, uint32_t width, uint32_t height, ptrdiff_t stride,
                     const bmpdither_options* options, uint8_t* output, ptrdiff_t output_stride,
                     bmpdither_error* error);
const char* bmpdither_strerror(int code);
int bmpdither_method_count(void);
const char* bmpdither_method_name(int method);
const char* bmpdither_method_description(int method);
int bmpdither_method_from_name(const char* name);
int bmpdither_can_read(int format);
int bmpdither_can_write(int format);
const char* bmpdither_format_name(int format);
"""

CDEF_WINDOWS = """
int bmpdither_file_w(const wchar_t* input, const wchar_t* output, const bmpdither_options* options,
                     bmpdither_error* error);
"""

ffi = FFI()
ffi.cdef(CDEF)
if sys.platform == "win32":
    ffi.cdef(CDEF_WINDOWS)


def _candidates():
    named = os.environ.get("BMPDITHER_LIBRARY")
    if named:
        yield named
        return
    here = os.path.dirname(os.path.abspath(__file__))
    if sys.platform == "win32":
        names = ["bmpdither.dll", "libbmpdither.dll"]
    elif sys.platform == "darwin":
        names = ["libbmpdither.1.dylib", "libbmpdither.dylib"]
    else:
        names = ["libbmpdither.so.1"]
    for name in names:
        bundled = os.path.join(here, name)
        if os.path.exists(bundled):
            yield bundled
    yield from names


def _load():
    tried = []
    for candidate in _candidates():
        try:
            return ffi.dlopen(candidate)
        except OSError as e:
            tried.append(f"{candidate}: {e}")
    raise ImportError("bmpdither: cannot load the engine library libbmpdither (install it, or set "
                      "BMPDITHER_LIBRARY to its file):\n  " + "\n  ".join(tried))


lib = _load()
