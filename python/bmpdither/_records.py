"""The records of include/bmpdither.h as ctypes structures, written by tools/make-option-types.py
from the header (tools/header_records.py reads it): do not edit."""
from ctypes import Structure, c_char, c_char_p, c_double, c_int, c_long, c_size_t, c_uint, c_uint32, c_uint64, c_void_p


class Options(Structure):
    """bmpdither_options."""

    _fields_ = [
        ("size", c_size_t),
        ("max_pixels", c_uint64),
        ("method", c_int),
        ("gray", c_int),
        ("palette", c_int),
        ("invert", c_int),
        ("serpentine", c_int),
        ("depth", c_int),
        ("format", c_int),
        ("background", c_int),
        ("threads", c_uint),
        ("reserved", c_uint),
        ("dpi", c_uint),
        ("resize_width", c_uint32),
        ("resize_height", c_uint32),
        ("fit", c_int),
        ("gravity", c_int),
        ("pad", c_uint32),
        ("filter", c_int),
        ("crop_x", c_uint32),
        ("crop_y", c_uint32),
        ("crop_width", c_uint32),
        ("crop_height", c_uint32),
        ("rotate", c_int),
        ("normalize", c_int),
        ("sharpen", c_double),
        ("brightness", c_double),
        ("contrast", c_double),
        ("gamma", c_double),
        ("dot_gain", c_double),
        ("device", c_int),
        ("levels", c_uint),
        ("colours", c_void_p),
        ("measured_colours", c_void_p),
        ("colour_count", c_uint),
        ("match", c_int),
        ("strength", c_double),
        ("pixel_form", c_int),
        ("planes", c_int),
        ("strict", c_int),
        ("gamut", c_int),
        ("tone", c_int),
        ("set_bits", c_int),
        ("feed", c_int),
        ("cut", c_int),
        ("resize_width_mm", c_double),
        ("resize_height_mm", c_double),
        ("crop_x_mm", c_double),
        ("crop_y_mm", c_double),
        ("crop_width_mm", c_double),
        ("crop_height_mm", c_double),
        ("verbose", c_int),
    ]


class OptionRecord(Structure):
    """bmpdither_option."""

    _fields_ = [
        ("name", c_char_p),
        ("aliases", c_char_p),
        ("short_name", c_int),
        ("kind", c_int),
        ("field", c_char_p),
        ("choices", c_char_p),
        ("min", c_double),
        ("max", c_double),
        ("values", c_char_p),
        ("record_default", c_char_p),
        ("recommended", c_char_p),
        ("implied", c_char_p),
        ("value_name", c_char_p),
        ("help", c_char_p),
        ("lacking", c_uint),
        ("scope", c_uint),
        ("group", c_char_p),
        ("label", c_char_p),
        ("control", c_int),
    ]


class FormatRecord(Structure):
    """bmpdither_format."""

    _fields_ = [
        ("id", c_int),
        ("key", c_char_p),
        ("name", c_char_p),
        ("aliases", c_char_p),
        ("extensions", c_char_p),
        ("output_extensions", c_char_p),
        ("description", c_char_p),
        ("can_read", c_int),
        ("can_write", c_int),
        ("depths", c_uint),
        ("default_depth", c_int),
        ("kept_as", c_int),
        ("palette_depths", c_uint),
    ]


class ErrorRecord(Structure):
    """bmpdither_error."""

    _fields_ = [
        ("code", c_int),
        ("subject", c_int),
        ("system_error", c_long),
        ("reason", c_char * 256),
    ]
