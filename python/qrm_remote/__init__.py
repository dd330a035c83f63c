"""Drive the QRM service tool over its TCP command server.

    from qrm_remote import Tool, RemoteError

    with Tool(port=4000) as tool:
        tool.set("Operation.CH1 Output Stage.Set Current", 0.5)
        tool.write_config()
        print(tool.get_float("Monitor.CH1 Temperature Measurement.Object Temperature"))

The protocol is described in docs/remote-protocol.md of the tool.
"""

from qrm_remote.tool import RemoteError, Tool, parse_number

__all__ = ["RemoteError", "Tool", "parse_number"]
__version__ = "1.0.0"
