"""Finding and loading the shared library, and the exact C signatures of its functions."""

import ctypes
import ctypes.util
import os
import threading
from typing import Any, Dict, List, Optional, Tuple, Type, TypeVar

from .errors import LibraryNotFound, OrvaneError

from ctypes import (POINTER, c_bool, c_char_p, c_float, c_int8, c_int16, c_int32,
                    c_uint8, c_uint32, c_void_p)

# Every function of orvane.h under its plain name: (result type, argument types), in the
# header's order. A char* argument is declared c_char_p: text inputs are const char*, so
# bytes are passed as they are; GetOrvaneLastError's buffer is a ctypes string buffer.
SIGNATURES: Dict[str, Tuple[Any, List[Any]]] = {
    # Connections
    "AddDataClient": (c_int32, [c_char_p, c_int32]),
    "RemoveDataClient": (c_bool, [c_int32]),
    "AddCmdClient": (c_int32, [c_char_p, c_int32]),
    "RemoveCmdClient": (c_bool, [c_int32]),
    # Scan configuration
    "SetScanParam": (c_bool, [c_int32, c_int16, c_int16, c_int16, c_int32, c_uint32,
                              c_int16, c_int16]),
    "GetScanParam": (c_bool, [c_int32, POINTER(c_int16), POINTER(c_int16), POINTER(c_int16),
                              POINTER(c_int32), POINTER(c_uint32), POINTER(c_int16),
                              POINTER(c_int16)]),
    "SetRMSParam": (c_bool, [c_int32, c_int16, c_int16]),
    "GetRMSParam": (c_bool, [c_int32, POINTER(c_int16), POINTER(c_int16)]),
    "SetMiddleCnt": (c_bool, [c_int32, c_uint32]),
    "GetMiddleCnt": (c_bool, [c_int32, POINTER(c_uint32)]),
    "GetExtDevGain": (c_bool, [c_int32, c_int32, POINTER(c_float)]),
    "SetExtDevGain": (c_bool, [c_int32, c_int32, c_float]),
    "ReadGainOffset": (c_bool, [c_int32, c_int32, POINTER(c_int16), POINTER(c_int16)]),
    # I/O and control
    "ReadAI": (c_bool, [c_int32, POINTER(c_float)]),
    "ReadDIO": (c_bool, [c_int32, POINTER(c_int16), POINTER(c_int16), POINTER(c_uint8),
                         POINTER(c_uint8)]),
    "WriteDO": (c_bool, [c_int32, c_uint32]),
    "WriteDOBit": (c_bool, [c_int32, c_int32, c_bool]),
    "StartQuelmScan": (c_bool, [c_int32]),
    "StopQuelmScan": (c_bool, [c_int32]),
    "TransmitData": (c_bool, [c_int32]),
    "GetTotalReadCnt": (c_bool, [c_int32, POINTER(c_uint32)]),
    "ResetOrvane": (c_bool, [c_int32]),
    "Reboot": (c_bool, [c_int32]),
    # Logging
    "StartLogger": (c_int8, [c_int32, c_int32, c_char_p, c_int32]),
    "StopLogger": (c_int8, [c_int32, c_int32]),
    "GetTCPReceivedCnt": (c_int32, [c_int32, POINTER(c_uint32)]),
    "ClearCnt": (None, [c_int32]),
    "SetlogfolderConfig": (c_bool, [c_int32, c_int32, c_int32]),
    "DumpBinary": (c_uint32, [c_char_p, c_char_p, c_uint32, c_uint32, POINTER(c_int16)]),
    # Extensions
    "GetOrvaneLoggerVersion": (c_char_p, []),
    "SetDataPollWait": (c_int32, [c_int32]),
    "GetOrvaneLastError": (c_int32, [c_char_p, c_int32]),
    "SetConnectTimeout": (c_int32, [c_int32]),
    "CancelConnect": (None, []),
}

# Decorated names used to read a command connection's identity: the entry of cmdList for a
# socket (a member function: the list is its first argument).
_CMD_ENTRY_BY_SOCKET = "_ZN10SocketListI9OrvaneCmdE14get_Socket_ObjEi"

_LIBRARY_NAMES = ("libOrvaneLogger.so", "libOrvaneLogger.so.0")

_lock = threading.Lock()
_loaded: Optional[ctypes.CDLL] = None

HERE = os.path.dirname(os.path.abspath(__file__))


def installed_place(name: str) -> Optional[str]:
    """Where `cmake --install` put the library ("library") or the simulated module
    ("simulator") beside this package, when it installed the package; else None."""
    try:
        from . import _installed  # type: ignore[attr-defined]
    except ImportError:
        return None
    relative = getattr(_installed, name.upper(), None)
    if not isinstance(relative, str):
        return None
    return os.path.normpath(os.path.join(HERE, relative))


def candidates() -> List[str]:
    """The places where the library is looked for, in order: $ORVANE_LIB, the copy inside
    the package (a wheel carries one), the one `cmake --install` put beside it, then the
    system's loader (LD_LIBRARY_PATH, the system's prefixes)."""
    places = []
    env = os.environ.get("ORVANE_LIB")
    if env:
        places.append(env)
    places.extend(os.path.join(HERE, name) for name in _LIBRARY_NAMES)
    installed = installed_place("library")
    if installed:
        places.append(installed)
    found = ctypes.util.find_library("OrvaneLogger")
    places.extend(n for n in (found,) + _LIBRARY_NAMES if n)
    return places


def _declare(lib: ctypes.CDLL) -> None:
    for name, (result, arguments) in SIGNATURES.items():
        function = getattr(lib, name)
        function.restype = result
        function.argtypes = arguments
    entry = getattr(lib, _CMD_ENTRY_BY_SOCKET, None)
    if entry is not None:
        entry.restype = c_void_p
        entry.argtypes = [c_void_p, c_int32]


def _open(place: str) -> Tuple[Optional[ctypes.CDLL], Optional[str]]:
    """Opens one candidate; a path that names no file is skipped, a library that cannot be
    loaded is reported."""
    if os.sep in place and not os.path.exists(place):
        return None, "%s: no such file" % place
    try:
        return ctypes.CDLL(place), None
    except OSError as error:
        return None, "%s: %s" % (place, error)


def load() -> ctypes.CDLL:
    """The loaded library, with every function declared. Loaded once per process."""
    global _loaded
    with _lock:
        if _loaded is not None:
            return _loaded
        tried: List[str] = []
        env = os.environ.get("ORVANE_LIB")
        for place in candidates():
            lib, problem = _open(place)
            if lib is not None:
                _declare(lib)
                _loaded = lib
                return lib
            tried.append(problem or place)
            # An explicit $ORVANE_LIB that does not load is an error, not a hint to look on.
            if env and place == env:
                break
        raise LibraryNotFound("cannot load the OrvaneLogger library; tried:\n  " +
                              "\n  ".join(tried) +
                              "\nset ORVANE_LIB to the path of libOrvaneLogger.so")


def path() -> str:
    """The file the loaded library came from (from the process's mappings)."""
    lib = load()
    address = ctypes.cast(lib.GetOrvaneLoggerVersion, c_void_p).value or 0
    try:
        with open("/proc/self/maps") as maps:
            for line in maps:
                fields = line.split()
                low, high = (int(x, 16) for x in fields[0].split("-"))
                if low <= address < high and len(fields) >= 6:
                    return fields[5]
    except OSError:
        pass
    return str(lib._name)


def command_entry(skt: int) -> Optional[int]:
    """The address of the command connection's entry in cmdList, or None."""
    lib = load()
    entry = getattr(lib, _CMD_ENTRY_BY_SOCKET, None)
    if entry is None:
        return None
    lists = c_void_p.in_dll(lib, "cmdList").value
    if not lists:
        return None
    found = entry(lists, skt)
    return int(found) if found else None


def last_error() -> Tuple[int, str]:
    """The calling thread's last failure in the library: (code, reason)."""
    text = ctypes.create_string_buffer(512)
    code = int(load().GetOrvaneLastError(text, len(text)))
    return code, text.value.decode(errors="replace")


E = TypeVar("E", bound=OrvaneError)


def failure(kind: Type[E], message: str) -> E:
    """An exception of `kind` for a library call that just failed on this thread: the
    message, then the library's reason, which the exception also carries."""
    code, reason = last_error()
    return kind("%s: %s" % (message, reason) if reason else message, code, reason)
