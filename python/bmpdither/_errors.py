"""The package's exceptions: one class for each of the engine's result codes, each also the
built-in exception a Python caller would expect (a missing input is a FileNotFoundError, a
damaged picture a ValueError), and how an engine's error record becomes one."""
from __future__ import annotations

import os
import sys
from typing import Optional, Union

from . import _library as L

Filename = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]", None]


class Error(Exception):
    """A failure of the engine or of a call's arguments: `code` (the C API's result code),
    `reason` (in words, as the tool prints it), `subject` ("input", "output" or None) and
    `filename` (the file concerned, when there is one)."""

    code = 0

    def __init__(self, reason: str, code: Optional[int] = None, subject: Optional[str] = None,
                 filename: Filename = None) -> None:
        super().__init__(reason)
        self.reason = reason
        if code is not None:
            self.code = code
        self.subject = subject
        self.filename = filename

    def __str__(self) -> str:
        if self.filename is None or isinstance(self.filename, int):
            return self.reason
        return f"{os.fsdecode(self.filename)}: {self.reason}"


class _SystemError(Error, OSError):
    """An Error that is also an OSError, with `errno` when the system gave one."""

    def __init__(self, reason: str, code: Optional[int] = None, subject: Optional[str] = None,
                 filename: Filename = None, errno: Optional[int] = None) -> None:
        OSError.__init__(self, reason)
        Error.__init__(self, reason, code, subject, filename)
        self.errno = errno
        self.strerror = reason

    def __str__(self) -> str:
        return Error.__str__(self)


class InvalidPathError(Error, ValueError):
    """A path is empty or cannot be a file name: a NUL byte in it, or text that is not valid
    (code 1)."""
    code = L.BMPDITHER_E_INVALID_PATH


class InputError(_SystemError):
    """The input cannot be opened or read (code 2)."""
    code = L.BMPDITHER_E_OPEN_INPUT


class InputNotFoundError(InputError, FileNotFoundError):
    """The input does not exist (code 2)."""


class InputPermissionError(InputError, PermissionError):
    """The input may not be read (code 2)."""


class NotAPictureError(Error, ValueError):
    """Not a picture the engine reads, or a damaged one (code 3)."""
    code = L.BMPDITHER_E_BAD_PICTURE


class UnsupportedError(Error, ValueError):
    """A picture variant, or a format this build does not read or write (code 4)."""
    code = L.BMPDITHER_E_UNSUPPORTED


class TooLargeError(Error, ValueError):
    """Beyond the size limits (code 5; max_pixels sets another limit)."""
    code = L.BMPDITHER_E_TOO_LARGE


class OutputError(_SystemError):
    """The output cannot be created or written completely (code 6)."""
    code = L.BMPDITHER_E_WRITE_OUTPUT


class OutputPermissionError(OutputError, PermissionError):
    """The output may not be written (code 6)."""


class OutOfMemoryError(Error, MemoryError):
    """Memory for the picture could not be allocated (code 7)."""
    code = L.BMPDITHER_E_OUT_OF_MEMORY


class InternalError(Error, RuntimeError):
    """An unexpected failure (code 8)."""
    code = L.BMPDITHER_E_INTERNAL


class OptionError(Error, ValueError):
    """An option's value is not one it may take: an unknown name, a number out of its range, a
    number where True or False belongs, or the other way round (code 9)."""
    code = L.BMPDITHER_E_BAD_OPTION


ERRORS = (InvalidPathError, InputError, NotAPictureError, UnsupportedError, TooLargeError, OutputError,
          OutOfMemoryError, InternalError, OptionError)
_BY_CODE = {c.code: c for c in ERRORS}
_SUBJECTS = {L.BMPDITHER_SUBJECT_INPUT: "input", L.BMPDITHER_SUBJECT_OUTPUT: "output"}

if sys.platform == "win32":
    _NOT_FOUND, _DENIED = {2, 3}, {5}  # GetLastError: file or path not found; access denied
else:
    import errno as _errno
    _NOT_FOUND, _DENIED = {_errno.ENOENT, _errno.ENOTDIR}, {_errno.EACCES, _errno.EPERM}


def from_record(record: L.ErrorRecord, names: Optional[dict] = None) -> Error:
    """The exception for a failed call's error record; `names` gives the file of each subject."""
    reason = record.reason.decode("utf-8", "replace")
    subject = _SUBJECTS.get(record.subject)
    filename = names.get(subject) if names and subject else None
    cls = _BY_CODE.get(record.code, InternalError)
    system = record.system_error or None
    if cls is InputError:
        cls = InputNotFoundError if system in _NOT_FOUND else InputPermissionError if system in _DENIED else cls
    elif cls is OutputError and system in _DENIED:
        cls = OutputPermissionError
    if issubclass(cls, _SystemError):
        return cls(reason, record.code, subject, filename, errno=system)
    return cls(reason, record.code, subject, filename)
