// Compiles nothing: the target that makes a precompiled header for other targets to use.
