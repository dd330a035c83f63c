"""One connection to the tool's TCP command server."""

import math
import re
import socket
from typing import List, Optional, Union

# The reply texts that mean a command failed: "ERROR COM", "ERROR path
# outside ...", "Error value out of Range", ... (a device status of "Error"
# alone is a value, not a failure).
_ERROR_PREFIXES = ("ERROR ", "Error ")

# Separators a client can never send inside a field; ">" is sent as "$3E"
# in a "Set Parameter" value and cannot be sent anywhere else.
_COMMAND_SEPARATOR = "<"
_FIELD_SEPARATOR = "|"

# Languages whose regional format writes "." before the decimals; the tool
# uses "," for every other language it knows, and "." for names it does not
# know. Territories that differ from their language are listed whole.
_POINT_LANGUAGES = {"en", "ja", "ko", "zh", "C", "POSIX"}
_POINT_TERRITORIES = {"de_CH", "de_LI", "it_CH", "es_MX", "es_US"}
_COMMA_LANGUAGES = {
    "bg", "cs", "da", "de", "el", "es", "et", "fi", "fr", "hr", "hu", "id", "it", "lt", "lv", "nb", "nl",
    "nn", "no", "pl", "pt", "ro", "ru", "sk", "sl", "sr", "sv", "tr", "uk", "vi",
}

_NUMBER = re.compile(r"([+-]?)(\d*)(?:[^\dEe+\-\s](\d*))?([Ee][+-]?\d+)?")

DSO_SIGNALS = 6


class RemoteError(Exception):
    """A reply of the server that says a command failed; `reply` holds its text."""

    def __init__(self, reply: str, request: str = "") -> None:
        super().__init__(reply if not request else "%s (request: %s)" % (reply, request))
        self.reply = reply
        self.request = request


def decimal_separator(number_format: str) -> str:
    """The decimal separator for a "Get Number Format" answer."""
    if number_format == "invariant" or not number_format.startswith("locale "):
        return "."
    name = number_format[len("locale "):].replace("-", "_")
    if name in _POINT_TERRITORIES:
        return "."
    language = name.split("_", 1)[0]
    if language in _POINT_LANGUAGES:
        return "."
    return "," if language.lower() in _COMMA_LANGUAGES else "."


def parse_number(text: str) -> float:
    """A number as the server writes it, in either of its formats.

    The server writes values without group separators, so the one character
    between the digits is the decimal separator, whichever it is. Infinity
    and not-a-number come in both formats' words. Raises ValueError for a
    text that is no number (an empty label, "NA")."""
    t = text.strip()
    specials = {"Infinity": math.inf, "-Infinity": -math.inf, "\u221e": math.inf, "-\u221e": -math.inf,
                "NaN": math.nan}
    if t in specials:
        return specials[t]
    match = _NUMBER.fullmatch(t)
    if match is None or not (match.group(2) or match.group(3)):
        raise ValueError("not a number: %r" % text)
    sign, whole, decimals, exponent = match.groups()
    return float("%s%s.%s%s" % (sign, whole or "0", decimals or "0", exponent or ""))


class Tool:
    """A client of the command server: one connection, one request at a time.

    Tool(host="127.0.0.1", port=4000, timeout=5.0, token=None) connects at
    once (and logs in with `token` when given); use it as a context manager
    or call close(). Every wait is bounded by `timeout` seconds."""

    def __init__(self, host: str = "127.0.0.1", port: Optional[int] = None, timeout: float = 5.0,
                 token: Optional[str] = None) -> None:
        if port is None:
            raise ValueError("the server's port is needed: Tool(port=...)")
        self._sock: Optional[socket.socket] = socket.create_connection((host, port), timeout=timeout)
        self._buffer = b""
        self._number_format: Optional[str] = None
        try:
            if token is not None:
                self._expect_ok(self._command("Login", token))
        except BaseException:
            self.close()
            raise

    def __enter__(self) -> "Tool":
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    def close(self) -> None:
        if self._sock is not None:
            self._sock.close()
            self._sock = None

    # --- raw requests --------------------------------------------------------

    def request(self, text: str) -> List[str]:
        """Sends one request (commands joined by "<", fields by "|", without
        ">" and CR) and returns the replies of its commands, unchanged; []
        when the server sent CR LF alone. Raises no RemoteError."""
        if any(c in text for c in ">\r\n"):
            raise ValueError("a request cannot hold '>', CR or LF: %r" % text)
        data = b">" + text.encode("ascii") + b"\r"
        if self._sock is None:
            raise ConnectionError("the connection is closed")
        self._sock.sendall(data)
        line = self._read_line()
        if line == "":
            return []
        if not line.startswith(">"):
            raise ConnectionError("not a reply of the command server: %r" % line)
        return line[1:].split(_COMMAND_SEPARATOR)

    def _read_line(self) -> str:
        assert self._sock is not None
        while b"\r\n" not in self._buffer:
            chunk = self._sock.recv(65536)
            if not chunk:
                raise ConnectionError("the server closed the connection")
            self._buffer += chunk
        line, self._buffer = self._buffer.split(b"\r\n", 1)
        return line.decode("ascii", "replace")

    def _command(self, *fields: str) -> str:
        """One command's reply; RemoteError when it is an error reply."""
        for f in fields:
            if _COMMAND_SEPARATOR in f or _FIELD_SEPARATOR in f:
                raise ValueError("a field cannot hold '<' or '|': %r" % f)
        text = _FIELD_SEPARATOR.join(fields)
        replies = self.request(text)
        # A refused client is told it is busy, before any request of its own.
        reply = replies[0] if replies else ""
        if reply.startswith(_ERROR_PREFIXES):
            raise RemoteError(reply, text if fields[0] != "Login" else "Login")
        return reply

    @staticmethod
    def _expect_ok(reply: str) -> None:
        if reply != "OK":
            raise RemoteError(reply)

    # --- numbers -------------------------------------------------------------

    def number_format(self) -> str:
        """The server's number format, "invariant" or "locale NAME"; asked once."""
        if self._number_format is None:
            reply = self._command("Get Number Format")
            # A tool older than this command writes the window's numbers.
            self._number_format = reply if reply != "Command not supported" else "locale C"
        return self._number_format

    def _number_text(self, value: Union[str, int, float]) -> str:
        if isinstance(value, str):
            return value
        if isinstance(value, bool):
            raise TypeError("a number or a text is needed, not a bool")
        text = repr(float(value)) if isinstance(value, float) else str(value)
        if text in ("inf", "-inf", "nan"):
            raise ValueError("the server takes finite numbers only: %r" % value)
        return text.replace(".", decimal_separator(self.number_format()))

    # --- commands ------------------------------------------------------------

    def get(self, name: str) -> str:
        """The named value as the server writes it ("" before its first reading)."""
        return self._command("Get Parameter", name)

    def get_float(self, name: str) -> float:
        """The named value as a number, read in the server's number format."""
        self.number_format()
        return parse_number(self.get(name))

    def set(self, name: str, value: Union[str, int, float]) -> None:
        """Puts a value into the named field; a following write_config()
        sends it to the device. Numbers are written in the server's format."""
        text = self._number_text(value).replace(">", "$3E")
        self._expect_ok(self._command("Set Parameter", name, text))

    def write_config(self) -> None:
        self._expect_ok(self._command("Write Config"))

    def read_config(self) -> None:
        self._expect_ok(self._command("Read Config"))

    def import_config(self, path: str) -> None:
        self._expect_ok(self._command("Import Config", path))

    def export_config(self, path: str) -> None:
        self._expect_ok(self._command("Export Config", path))

    def reset(self) -> None:
        self._expect_ok(self._command("Reset TEC"))

    def is_connected(self) -> bool:
        """Whether the tool has its device link (False also while a reset is pending)."""
        try:
            return self._command("Is Connected") == "OK"
        except RemoteError as e:
            if e.reply == "ERROR COM":
                return False
            raise

    def dso_all_data(self) -> List[List[float]]:
        """The fast recorder's newest sample sets, one list per signal (six:
        object temperature, output current, control variable of CH1, then
        CH2), oldest first; six empty lists while the recorder holds none."""
        reply = self._command("DSO", "GET ALL DATA")
        if reply == "":
            return [[] for _ in range(DSO_SIGNALS)]
        groups = reply.split(_FIELD_SEPARATOR)
        if groups[0] != "OK" or len(groups) < DSO_SIGNALS + 1:
            raise RemoteError(reply, "DSO|GET ALL DATA")
        return [[parse_number(v) for v in g.split(";") if v != ""] for g in groups[1:DSO_SIGNALS + 1]]
