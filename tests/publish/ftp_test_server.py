#!/usr/bin/python3
# FTP server for the upload tests: one user with a home folder, on a free loopback port,
# optionally with explicit TLS. Prints "PORT <n>" once it listens, then serves until killed.
import argparse
import logging
import socket
import struct
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler, TLS_DTPHandler, TLS_FTPHandler
from pyftpdlib.servers import FTPServer

parser = argparse.ArgumentParser()
parser.add_argument('--home', required=True)
parser.add_argument('--user', required=True)
parser.add_argument('--password', required=True)
parser.add_argument('--cert', help='PEM certificate; turns on explicit TLS, required on both channels')
parser.add_argument('--key', help='PEM private key of the certificate')
parser.add_argument('--implicit', action='store_true', help='TLS from the first byte (ftps://)')
parser.add_argument('--drop-upload-after', type=int, metavar='BYTES',
                    help='close the data connection of every upload once this many bytes arrived')
parser.add_argument('--drop-tls-data', action='store_true',
                    help='close every TLS data connection as soon as it is accepted, as pyftpdlib '
                         'itself may do when it turns readable before the transfer command')
parser.add_argument('--drop-control', action='store_true',
                    help='with --drop-upload-after, close the control connection as well')
args = parser.parse_args()

logging.basicConfig(stream=sys.stderr, level=logging.INFO)

authorizer = DummyAuthorizer()
authorizer.add_user(args.user, args.password, args.home, perm='elradfmwMT')



def dropping(base):
    # A data channel that breaks off an upload midway, as a server does whose disk fills or
    # whose connection is cut: the client hears 426 and the partial file stays where it is.
    if args.drop_upload_after is None:
        return base

    class Dropping(base):
        # asyncore calls this one; handle_read is only an alias of the base class's.
        def handle_read_event(self):
            super().handle_read_event()
            if self.receive and not self._closed and self.tot_bytes_received >= args.drop_upload_after:
                self._resp = ('426 Connection closed; transfer aborted.', logging.info)
                control = self.cmd_channel
                self.close()
                if args.drop_control:
                    control.close()
    return Dropping


if args.cert:
    class DataHandler(dropping(TLS_DTPHandler)):
        # pyftpdlib closes a data channel that turns readable before its transfer command. A TLS
        # one turns readable for its handshake, which a client may start as soon as it connects
        # (RFC 4217 allows it), and for records after it, so it stays open until that command.
        def readable(self):
            if self._ssl_requested and not self.receive and not self._initialized:
                return True
            return super().readable()

        def __init__(self, sock, cmd_channel):
            super().__init__(sock, cmd_channel)
            if args.drop_tls_data:
                self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack('ii', 1, 0))
                self.close()

    class Handler(TLS_FTPHandler):
        dtp_handler = DataHandler

        def handle(self):
            # Implicit TLS: the handshake comes before the greeting, and data is private.
            if args.implicit:
                self.secure_connection(self.ssl_context)
                self._pbsz = True
                self._prot = True
            super().handle()
    Handler.certfile = args.cert
    Handler.keyfile = args.key
    Handler.tls_control_required = True
    Handler.tls_data_required = True
else:
    class Handler(FTPHandler):
        dtp_handler = dropping(DTPHandler)
Handler.authorizer = authorizer
Handler.banner = 'Quillgate test server ready.'

server = FTPServer(('127.0.0.1', 0), Handler)
print('PORT', server.socket.getsockname()[1], flush=True)
server.serve_forever()
