#pragma once

// Socket start-up for the whole program: a "Final" initialization item ignores SIGPIPE (a write to a
// closed peer then fails with EPIPE instead of ending the process) and starts libcurl; its
// finalization item cleans libcurl up. Each program's main calls WinSockExtRegister before it runs
// the initialization items.
void WinSockExtRegister();
