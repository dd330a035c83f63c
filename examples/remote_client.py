#!/usr/bin/env python3
"""A small client of the QRM Service Software's TCP command server.

Start the tool with the server, for example
    qrm-service --headless /IP 192.168.0.20 /RaRoTCP_Interface 4000
and run
    python3 remote_client.py --port 4000

It sets the CH1 current, writes the configuration, reads the CH1 object
temperature once a second and fetches the fast recorder's newest data,
through the qrm_remote package (installed with the tool's Debian package,
or with pip install ./python; from a source tree it is found beside this
folder).
"""

import argparse
import os
import sys
import time

try:
    import qrm_remote
except ImportError:
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "python"))
    import qrm_remote


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=4000)
    parser.add_argument("--token", help="the token of --remote-token-file, if the tool asks for one")
    parser.add_argument("--current", type=float, default=0.5, help="CH1 set current in A")
    parser.add_argument("--seconds", type=int, default=5, help="how long to read the temperature")
    args = parser.parse_args()

    try:
        with qrm_remote.Tool(args.host, args.port, token=args.token) as tool:
            print("connected:", "OK" if tool.is_connected() else "ERROR COM")
            tool.set("Operation.CH1 Output Stage.Set Current", args.current)
            tool.write_config()
            print("set current and write: OK<OK")
            for _ in range(args.seconds):
                temperature = tool.get("Monitor.CH1 Temperature Measurement.Object Temperature")
                print("CH1 object temperature:", temperature)
                time.sleep(1.0)
            data = tool.dso_all_data()
            if not data[0]:
                print("recorder: no data in the cache")
            else:
                print("recorder: %d sets" % len(data[0]))
    except qrm_remote.RemoteError as e:
        print("the tool answered:", e.reply, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
