// What network sync lets tests, the test driver and benchmarks see of it; the
// deck itself acts on none of this. GUI thread only.
#pragma once

namespace spoolwave {

struct NetworkActivity {
    long leads = 0;   // times a master told the session of its loop
    long starts = 0;  // times an armed deck was started on the session's bar
    long follows = 0; // times a master's tape began to follow the session among peers
};

NetworkActivity& networkActivity();

}  // namespace spoolwave
