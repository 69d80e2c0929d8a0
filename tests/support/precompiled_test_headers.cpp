// The one source of kin_test_pch: its precompiled header
// (precompiled_test_headers.h) is what the test programs reuse.
