// Code that does not belong to the application: tests preload or load it into a signed copy of
// the probe, as an attacker would carry code into a process the daemon trusts.

extern "C" int wyndlarkProbeInjected() {
    return 1;
}
