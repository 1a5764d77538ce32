#pragma once

// Whether a TCP server could listen on a port: the setup library's port test before the product is
// told to use it. Any thread; holds nothing beyond the call. The port number is the caller's and
// is checked here.

// True when listening sockets can be opened on the port on the IPv4 wildcard address and, where
// the system has IPv6, on the IPv6 wildcard address (with SO_REUSEADDR, as a server would); they
// are closed again before the call returns, so the port is free for the next server at once.
// False for a port outside 1-65535 and for any failure.
bool TCPPortFree(int port);
