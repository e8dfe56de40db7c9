# The FTP server of the tests: pyftpdlib on 127.0.0.1 and a port chosen by
# the system, written to a file once the server listens. The user has every
# right on the root; anonymous may list and read.
#
#   ftp_server.py ROOT PORT_FILE USER PASSWORD [--refuse-rest]
#
# --refuse-rest answers every REST with 504, as a server without restart
# support does.
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

root, port_file, user, password = sys.argv[1:5]
refuse_rest = "--refuse-rest" in sys.argv[5:]

authorizer = DummyAuthorizer()
authorizer.add_user(user, password, root, perm="elradfmwMT")
authorizer.add_anonymous(root, perm="elr")


class Handler(FTPHandler):
    def ftp_REST(self, line):
        if refuse_rest:
            self.respond("504 Command not implemented for that parameter.")
        else:
            FTPHandler.ftp_REST(self, line)


Handler.authorizer = authorizer
server = FTPServer(("127.0.0.1", 0), Handler)
with open(port_file + ".part", "w") as out:
    out.write(str(server.address[1]))
os.rename(port_file + ".part", port_file)
server.serve_forever()
