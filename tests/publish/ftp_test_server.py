#!/usr/bin/python3
# FTP server for the upload tests: one user with a home folder, on a free loopback port,
# optionally with explicit TLS. Prints "PORT <n>" once it listens, then serves until killed.
import argparse
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, TLS_DTPHandler, TLS_FTPHandler
from pyftpdlib.servers import FTPServer

parser = argparse.ArgumentParser()
parser.add_argument('--home', required=True)
parser.add_argument('--user', required=True)
parser.add_argument('--password', required=True)
parser.add_argument('--cert', help='PEM certificate; turns on explicit TLS, required on both channels')
parser.add_argument('--key', help='PEM private key of the certificate')
parser.add_argument('--implicit', action='store_true', help='TLS from the first byte (ftps://)')
args = parser.parse_args()

logging.basicConfig(stream=sys.stderr, level=logging.INFO)

authorizer = DummyAuthorizer()
authorizer.add_user(args.user, args.password, args.home, perm='elradfmwMT')

if args.cert:
    class DataHandler(TLS_DTPHandler):
        # pyftpdlib takes a data connection that turns readable before STOR for a closed one;
        # a client may start its TLS handshake as soon as it connects (RFC 4217 allows it),
        # so keep reading while that handshake is under way.
        def readable(self):
            if self._ssl_requested and not self._ssl_established:
                return True
            return super().readable()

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
        pass
Handler.authorizer = authorizer
Handler.banner = 'Quillgate test server ready.'

server = FTPServer(('127.0.0.1', 0), Handler)
print('PORT', server.socket.getsockname()[1], flush=True)
server.serve_forever()
