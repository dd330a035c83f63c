"""qrm_remote against the real tool and the real simulator.

Each test class starts qrm-sim on a loopback address of its own and
qrm-service --headless connected to it, with its command server on a port
the system picks, in a temporary folder with its own XDG folders. Every wait
has a deadline; the processes are stopped at the end. The binaries come from
QRM_SERVICE_BINARY and QRM_SIM_BINARY (CTest sets them)."""

import math
import os
import queue
import re
import random
import shutil
import socket
import subprocess
import tempfile
import threading
import time
import unittest

from qrm_remote import RemoteError, Tool, parse_number

SET_CURRENT = "Operation.CH1 Output Stage.Set Current"
OBJECT_TEMPERATURE = "Monitor.CH1 Temperature Measurement.Object Temperature"


_LEVEL = re.compile(r"^(<[0-7]>)?\[[a-z]+\] ")


class Process:
    """A child whose output lines are collected as they come."""

    def __init__(self, args, env=None, stream="stdout"):
        self.lines = []
        self._new = queue.Queue()
        kwargs = {"stdout": subprocess.PIPE, "stderr": subprocess.STDOUT} if stream == "stdout" else {
            "stdout": subprocess.DEVNULL, "stderr": subprocess.PIPE}
        self.proc = subprocess.Popen(args, env=env, stdin=subprocess.DEVNULL, text=True, errors="replace",
                                     **kwargs)
        pipe = self.proc.stdout if stream == "stdout" else self.proc.stderr
        threading.Thread(target=self._read, args=(pipe,), daemon=True).start()

    def _read(self, pipe):
        for line in pipe:
            # The tool puts the level in front ("[info] status: Connected");
            # the tests match the event.
            line = _LEVEL.sub("", line.rstrip("\n"), count=1)
            self.lines.append(line)
            self._new.put(line)

    def wait_for(self, match, seconds):
        """The first line (seen so far or coming) that matches, or None at the deadline."""
        for line in list(self.lines):
            if match(line):
                return line
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            try:
                line = self._new.get(timeout=max(0.0, deadline - time.monotonic()))
            except queue.Empty:
                return None
            if match(line):
                return line
        return None

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(timeout=5)


def free_loopback(port=50000):
    """An address in 127.0.0.0/8 where nothing listens on `port`."""
    for _ in range(100):
        address = "127.%d.%d.%d" % (random.randint(1, 254), random.randint(0, 255), random.randint(1, 254))
        with socket.socket() as s:
            if s.connect_ex((address, port)) != 0:
                return address
    raise RuntimeError("no free loopback address")


class ToolAndSimulator(unittest.TestCase):
    """One simulator and one tool for the class; subclasses add options."""

    tool_args = []
    locale = "en_US"

    @classmethod
    def setUpClass(cls):
        cls.home = tempfile.mkdtemp(prefix="qrm-python-test-")
        cls.files = os.path.join(cls.home, "files")
        os.makedirs(cls.files)
        cls.addClassCleanup(shutil.rmtree, cls.home, True)
        address = free_loopback()
        cls.sim = Process([os.environ["QRM_SIM_BINARY"], "--listen", address + ":50000", "--trace"])
        cls.addClassCleanup(cls.sim.stop)
        if cls.sim.wait_for(lambda l: l == "ready", 10) is None:
            raise RuntimeError("the simulator did not get ready")
        env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(cls.home, "config"),
                   XDG_DATA_HOME=os.path.join(cls.home, "data"))
        args = [os.environ["QRM_SERVICE_BINARY"], "--headless", "--locale", cls.locale, "/IP", address,
                "/RaRoTCP_Interface", "0"] + [a.format(home=cls.home, files=cls.files) for a in cls.tool_args]
        cls.tool = Process(args, env=env, stream="stderr")
        cls.addClassCleanup(cls.tool.stop)
        listening = cls.tool.wait_for(lambda l: l.startswith("remote: remote server listening on "), 10)
        if listening is None:
            raise RuntimeError("the command server did not start: %s" % cls.tool.lines[-5:])
        cls.port = int(listening.rsplit(":", 1)[1])
        if cls.tool.wait_for(lambda l: l == "status: Connected", 20) is None:
            raise RuntimeError("the tool did not connect to the simulator")

    def connect(self, **kwargs):
        tool = Tool(port=self.port, **kwargs)
        self.addCleanup(tool.close)
        return tool

    def sets_ch1_current(self, value_hex):
        return self.sim.wait_for(lambda l: "PS0002000401" + value_hex in l, 2) is not None


class PlainServer(ToolAndSimulator):
    tool_args = ["--remote-files", "{files}"]
    locale = "de_DE"

    def test_set_and_write_reach_the_device(self):
        with Tool(port=self.port) as tool:
            self.assertEqual(tool.number_format(), "locale de_DE")
            tool.set(SET_CURRENT, 1.5)
            tool.write_config()
            # 1.5 as a float is 3FC00000.
            self.assertTrue(self.sets_ch1_current("3FC00000"))

    def test_a_rejected_set_raises_with_the_servers_text_and_is_not_written(self):
        tool = self.connect()
        with self.assertRaises(RemoteError) as caught:
            tool.set(SET_CURRENT, 99999)
        self.assertEqual(caught.exception.reply, "Error value out of Range")
        tool.write_config()
        # 20 A, the device's limit the value would have been clamped to.
        self.assertFalse(any("PS000200040141A00000" in l for l in self.sim.lines))
        with self.assertRaises(RemoteError) as caught:
            tool.set("Operation.General Operating Mode", "no such mode")
        self.assertEqual(caught.exception.reply, "Error value not available")
        with self.assertRaises(RemoteError):
            tool.get("No.Such.Name")

    def test_values_read_in_the_servers_format(self):
        tool = self.connect()
        deadline = time.monotonic() + 10
        while tool.get(OBJECT_TEMPERATURE) == "" and time.monotonic() < deadline:
            time.sleep(0.1)
        text = tool.get(OBJECT_TEMPERATURE)
        value = tool.get_float(OBJECT_TEMPERATURE)
        self.assertTrue(-50 < value < 150, text)
        self.assertNotIn(".", text)  # German: "25,01"
        self.assertEqual(tool.get("Device Status"), "Ready")

    def test_raw_requests_return_every_reply(self):
        tool = self.connect()
        self.assertEqual(tool.request("Read Config<Foo"), ["OK", "Command not supported"])
        self.assertEqual(tool.request("Get Parameter"), ["ERROR Exception: field 1 is missing"])
        with self.assertRaises(ValueError):
            tool.request("Is Connected\r>Reset TEC")

    def test_files_stay_in_the_folder(self):
        tool = self.connect()
        tool.export_config("a.ini")
        self.assertTrue(os.path.isfile(os.path.join(self.files, "a.ini")))
        tool.import_config("a.ini")
        for path in ("../x.ini", os.path.join(self.home, "x.ini")):
            with self.assertRaises(RemoteError) as caught:
                tool.export_config(path)
            self.assertEqual(caught.exception.reply, "ERROR path outside " + self.files)
        self.assertFalse(os.path.exists(os.path.join(self.home, "x.ini")))

    def test_recorder_data_comes_as_six_signals(self):
        data = self.connect().dso_all_data()
        self.assertEqual(len(data), 6)
        self.assertTrue(all(isinstance(v, float) for signal in data for v in signal))
        self.assertEqual(len({len(signal) for signal in data}), 1)

    def test_a_second_client_is_told_it_is_busy(self):
        self.connect().is_connected()
        second = self.connect()
        with self.assertRaises(RemoteError) as caught:
            second.is_connected()
        self.assertEqual(caught.exception.reply, "ERROR busy: another client is connected")

    def test_reset(self):
        tool = self.connect()
        tool.reset()
        deadline = time.monotonic() + 20
        while not tool.is_connected() and time.monotonic() < deadline:
            time.sleep(0.2)
        self.assertTrue(tool.is_connected())


class TokenAndInvariantNumbers(ToolAndSimulator):
    tool_args = ["--remote-token-file", "{home}/token", "--remote-numbers", "invariant"]
    locale = "de_DE"

    @classmethod
    def setUpClass(cls):
        # The token file must exist, readable by its owner only, before the tool starts.
        home = tempfile.mkdtemp(prefix="qrm-python-token-")
        cls.addClassCleanup(shutil.rmtree, home, True)
        path = os.path.join(home, "token")
        with open(os.open(path, os.O_WRONLY | os.O_CREAT, 0o600), "w") as f:
            f.write("lab-secret\n")
        cls.tool_args = ["--remote-token-file", path, "--remote-numbers", "invariant"]
        super().setUpClass()

    def test_login_and_invariant_numbers(self):
        with Tool(port=self.port, token="lab-secret") as tool:
            self.assertEqual(tool.number_format(), "invariant")
            tool.set(SET_CURRENT, 0.75)
            tool.write_config()
            self.assertTrue(self.sets_ch1_current("3F400000"))
            with self.assertRaises(RemoteError):
                tool.set(SET_CURRENT, "0,75")
            deadline = time.monotonic() + 10
            while tool.get(OBJECT_TEMPERATURE) == "" and time.monotonic() < deadline:
                time.sleep(0.1)
            self.assertNotIn(",", tool.get(OBJECT_TEMPERATURE))
            self.assertTrue(-50 < tool.get_float(OBJECT_TEMPERATURE) < 150)

    def test_without_the_token_nothing_is_served(self):
        with self.assertRaises(RemoteError) as caught:
            Tool(port=self.port, token="wrong")
        self.assertEqual(caught.exception.reply, "ERROR login required")
        with Tool(port=self.port) as tool:
            with self.assertRaises(RemoteError) as caught:
                tool.is_connected()
            self.assertEqual(caught.exception.reply, "ERROR login required")
        self.assertFalse(any("lab-secret" in l for l in self.tool.lines))


class Numbers(unittest.TestCase):
    def test_both_formats_and_their_words(self):
        cases = [("25,01", 25.01), ("25.01", 25.01), ("-1,5E-05", -1.5e-05), ("1E+15", 1e15), ("42", 42.0),
                 (",5", 0.5), ("Infinity", math.inf), ("-\u221e", -math.inf)]
        for text, value in cases:
            self.assertEqual(parse_number(text), value, text)
        self.assertTrue(math.isnan(parse_number("NaN")))
        for text in ("", "NA", "Typ Err", "1,2,3", "E5"):
            with self.assertRaises(ValueError, msg=text):
                parse_number(text)


if __name__ == "__main__":
    unittest.main()
