"""Finding and loading the shared library, and the exact C signatures of its functions."""

import ctypes
import ctypes.util
import os
import re
import threading
from typing import Any, Dict, List, Optional, Tuple, Type, TypeVar

from .errors import LibraryNotFound, OrvaneError

from ctypes import (POINTER, c_bool, c_char, c_char_p, c_double, c_float, c_int8, c_int16,
                    c_int32, c_int64, c_uint8, c_uint16, c_uint32, c_uint64, c_void_p)

# The C header that declares every plain-named function, with the exact C types: the
# package holds it (in the source tree a link to include/OrvaneLogger/orvane.h), and
# $ORVANE_HEADER names another. The declarations are read from it, so that a function the
# library gains is declared here without a second list of types.
_HEADER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "orvane.h")

# The ctypes type of each C type the header uses.
_C_TYPES: Dict[str, Any] = {
    "void": None, "bool": c_bool, "char": c_char, "float": c_float, "double": c_double,
    "int8_t": c_int8,
    "int16_t": c_int16, "int32_t": c_int32, "uint8_t": c_uint8, "uint16_t": c_uint16,
    "uint32_t": c_uint32, "int64_t": c_int64, "uint64_t": c_uint64,
}


def c_type(text: str) -> Any:
    """The ctypes type of one C parameter or result: "int16_t* chCnt", "float values[8]",
    "const char*". A char* is declared c_char_p; the Pythonic layer passes a mutable buffer
    where the C side writes into it."""
    match = re.fullmatch(r"\s*(?:const\s+)?(\w+)\s*(\*?)\s*(?:const\s+)?(\w+)?\s*(\[\d*\])?\s*",
                         text)
    if not match or match.group(1) not in _C_TYPES:
        raise ValueError("no ctypes type for the C declaration %r" % text)
    base, star, _, array = match.groups()
    if base == "char" and (star or array):
        return c_char_p
    if star or array:
        return POINTER(_C_TYPES[base])
    return _C_TYPES[base]


def read_structures(text: str) -> Dict[str, Any]:
    """{name: ctypes structure} of every "typedef struct NAME { ... } NAME;" of the header's
    text, its fields in their order with their C types. Each is also made known as a C type,
    so that the functions that take one are declared with it."""
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    structures: Dict[str, Any] = {}
    for match in re.finditer(r"typedef\s+struct\s+(\w+)\s*\{([^}]*)\}\s*(\w+)\s*;", text):
        name, body, alias = match.groups()
        fields = []
        for declaration in body.split(";"):
            if not declaration.strip():
                continue
            field = re.fullmatch(r"\s*(\w+)\s+(\w+)\s*", declaration)
            if not field or field.group(1) not in _C_TYPES:
                raise ValueError("no ctypes type for the field %r of %s" % (declaration, name))
            fields.append((field.group(2), _C_TYPES[field.group(1)]))
        structure = type(alias, (ctypes.Structure,), {"_fields_": fields})
        structures[alias] = structure
        _C_TYPES[alias] = structure
    return structures


def read_signatures(text: str) -> Dict[str, Tuple[Any, List[Any]]]:
    """{name: (result type, [argument types])} of every ORVANE_EXPORT function declared in
    the header's text, in its order."""
    read_structures(text)
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    functions: Dict[str, Tuple[Any, List[Any]]] = {}
    for match in re.finditer(r"ORVANE_EXPORT\s+([\w\s\*]+?)\s*\b(\w+)\s*\(([^)]*)\)\s*;", text):
        result, name, params = match.groups()
        params = [] if params.strip() in ("", "void") else params.split(",")
        functions[name] = (c_type(result), [c_type(p) for p in params])
    return functions


def header_path() -> str:
    """The C header the declarations are read from."""
    return os.environ.get("ORVANE_HEADER") or _HEADER


def _read_header() -> Dict[str, Tuple[Any, List[Any]]]:
    try:
        with open(header_path()) as header:
            return read_signatures(header.read())
    except OSError as error:
        raise LibraryNotFound("cannot read the C header orvane.h that declares the library's "
                              "functions (%s); set ORVANE_HEADER to its path" % error)


# Every function of orvane.h under its plain name: (result type, argument types).
SIGNATURES = _read_header()
# The structures orvane.h declares, by name (OrvaneTapRead).
STRUCTURES = {name: _C_TYPES[name] for name in ("OrvaneTapRead",) if name in _C_TYPES}


def read_limits(text: str) -> Dict[str, Tuple[int, int]]:
    """{name: (least, most)} of the header's table of limits: every pair of
    "#define ORVANE_<NAME>_MIN" and "_MAX", by <NAME> in lower case ("channels", "port")."""
    found: Dict[str, Dict[str, int]] = {}
    for match in re.finditer(r"^#define\s+ORVANE_(\w+)_(MIN|MAX)\s+(-?\d+)", text, flags=re.M):
        found.setdefault(match.group(1).lower(), {})[match.group(2)] = int(match.group(3))
    return {name: (ends["MIN"], ends["MAX"]) for name, ends in found.items()
            if "MIN" in ends and "MAX" in ends}


def _read_limits() -> Dict[str, Tuple[int, int]]:
    with open(header_path()) as header:
        return read_limits(header.read())


# The values the library takes, from the same header: the package refuses what it refuses.
LIMITS = _read_limits()

# The layout table of the entries that hosts read in place (a link to
# include/OrvaneLogger/entry_layout.hpp in the source tree): per field its type and its
# offset and size in the x86-64 System V and the Win64 ABI.
_LAYOUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "entry_layout.hpp")

_LAYOUT_ROW = re.compile(r"ROW\(\s*([\w<>]+),\s*(\w+),\s*([^,]+?),\s*(\d+),\s*(\d+),\s*(\d+),"
                         r"\s*(\d+)\)")


def _field_type(text: str) -> Any:
    """The ctypes type of a layout row's field type: "char[256]", "int32_t",
    "std::atomic<uint32_t>", "Shared<HiResTimer>" (a handle: one pointer)."""
    match = re.fullmatch(r"(?:std::atomic<(\w+)>|(\w+))(\[(\d+)\])?", text.strip())
    if match and (match.group(1) or match.group(2)) in _C_TYPES:
        base = _C_TYPES[match.group(1) or match.group(2)]
        return base * int(match.group(4)) if match.group(3) else base
    if text.strip().endswith("*") or text.strip().startswith("Shared<"):
        return c_void_p
    raise ValueError("no ctypes type for the layout table's type %r" % text)


def read_layout(text: str, owner: str,
                win64: Optional[bool] = None) -> List[Tuple[str, Any, int, int]]:
    """[(field, ctypes type, offset, size)] of one class's rows in the layout table's text,
    with the offsets and sizes of the Win64 ABI or of x86-64 System V; by default those of
    this process (Win64 where a C long is 4 bytes)."""
    if win64 is None:
        win64 = ctypes.sizeof(ctypes.c_long) == 4
    rows = []
    for match in _LAYOUT_ROW.finditer(text):
        cls, name, ctype, sysv_offset, sysv_size, win64_offset, win64_size = match.groups()
        if cls == owner:
            offset, size = (win64_offset, win64_size) if win64 else (sysv_offset, sysv_size)
            rows.append((name, _field_type(ctype), int(offset), int(size)))
    return rows


def entry_structure(owner: str, last: str, text: Optional[str] = None) -> Any:
    """A ctypes structure of the leading fields of an exported class, through `last`, made
    from the layout table (or from `text`); every field is checked to fall where the table
    pins it."""
    if text is None:
        with open(_LAYOUT) as layout:
            text = layout.read()
    rows = read_layout(text, owner)
    names = [row[0] for row in rows]
    if last not in names:
        raise ValueError("the layout table has no field %s of %s" % (last, owner))
    rows = rows[:names.index(last) + 1]
    structure = type(owner + "Head", (ctypes.Structure,),
                     {"_fields_": [(name, ctype) for name, ctype, _, _ in rows]})
    for name, ctype, offset, size in rows:
        field = getattr(structure, name)
        if field.offset != offset or field.size != size:
            raise ValueError("%s.%s lies at %d (%d bytes) in ctypes, at %d (%d bytes) in the "
                             "layout table" % (owner, name, field.offset, field.size, offset, size))
    return structure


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
