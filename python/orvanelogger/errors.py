"""The library's failures as exceptions."""


class OrvaneError(Exception):
    """Base of every error of this package."""


class LibraryNotFound(OrvaneError):
    """The shared library could not be found or loaded."""


class ConnectionFailed(OrvaneError):
    """A connection to the module could not be opened, or is not open."""


class CommandFailed(OrvaneError):
    """The module did not answer a command, or answered it wrongly."""


class LoggingError(OrvaneError):
    """Logging could not be started or stopped."""


class SampleFileError(OrvaneError, ValueError):
    """Sample files that cannot be read as asked."""
