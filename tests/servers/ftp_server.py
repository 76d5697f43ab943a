#!/usr/bin/python3
"""Anonymous read-only FTP server for the URL tests, on 127.0.0.1 and a port the system picks.

Prints "port N" once it listens; every file sent is logged as "RETR NAME" in the log file before
its transfer starts.
"""
import argparse
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--log", required=True)
    args = parser.parse_args()
    log = open(args.log, "a", buffering=1)
    logging.getLogger("pyftpdlib").setLevel(logging.ERROR)

    class Handler(FTPHandler):
        def ftp_RETR(self, file):
            log.write("RETR %s\n" % file)
            log.flush()
            return super().ftp_RETR(file)

    authorizer = DummyAuthorizer()
    authorizer.add_anonymous(args.root, perm="elr")
    Handler.authorizer = authorizer
    Handler.masquerade_address = "127.0.0.1"
    server = FTPServer(("127.0.0.1", 0), Handler)
    sys.stdout.write("port %d\n" % server.socket.getsockname()[1])
    sys.stdout.flush()
    server.serve_forever()


if __name__ == "__main__":
    main()
