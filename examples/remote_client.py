#!/usr/bin/env python3
"""A small client of the QRM Service Software's TCP command server.

Start the tool with the server, for example
    qrm-service --headless /IP 192.168.0.20 /RaRoTCP_Interface 4000
and run
    python3 remote_client.py --port 4000

It sets the CH1 current, writes the configuration, reads the CH1 object
temperature once a second and fetches the fast recorder's newest data.
Python 3 standard library only.
"""

import argparse
import socket
import sys
import time


class RemoteTool:
    """One connection to the command server; one request at a time."""

    def __init__(self, host="127.0.0.1", port=4000, timeout=5.0):
        self.sock = socket.create_connection((host, port), timeout=timeout)
        self.buffer = b""

    def query(self, text):
        """Sends one request (commands joined by "<", fields by "|") and
        returns the reply line without ">" and CR LF; "" for an empty reply."""
        # ">" would start a new request; the server reads "$3E" as ">".
        self.sock.sendall(b">" + text.replace(">", "$3E").encode("ascii", "replace") + b"\r")
        while b"\r\n" not in self.buffer:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise ConnectionError("the server closed the connection")
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\r\n", 1)
        reply = line.decode("ascii", "replace")
        return reply[1:] if reply.startswith(">") else reply

    def close(self):
        self.sock.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=4000)
    parser.add_argument("--current", default="0.5", help="CH1 set current in A")
    parser.add_argument("--seconds", type=int, default=5, help="how long to read the temperature")
    args = parser.parse_args()

    tool = RemoteTool(args.host, args.port)
    try:
        print("connected:", tool.query("Is Connected"))
        reply = tool.query("Set Parameter|Operation.CH1 Output Stage.Set Current|%s<Write Config" % args.current)
        print("set current and write:", reply)
        if reply != "OK<OK":
            return 1
        for _ in range(args.seconds):
            temperature = tool.query("Get Parameter|Monitor.CH1 Temperature Measurement.Object Temperature")
            print("CH1 object temperature:", temperature)
            time.sleep(1.0)
        data = tool.query("DSO|GET ALL DATA")
        if not data:
            print("recorder: no data in the cache")
        else:
            groups = data.split("|")[1:7]
            print("recorder: %d sets" % len(groups[0].split(";")))
    finally:
        tool.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
