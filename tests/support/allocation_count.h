// How many times the test program has called operator new so far.
#pragma once

namespace mxq::testing {
long AllocationCount();
}
