#pragma once
#include <string>

namespace tarnwick::test {

// A self-signed P-256 certificate for 127.0.0.1 (and "localhost"), made fresh for a test: the PEM of the
// certificate, which a client may trust, and of its key, which a server presents with it.
struct TestCertificate {
    std::string certificatePem;
    std::string privateKeyPem;

    static TestCertificate make(const std::string& commonName = "Tarnwick test authority");
};

}
