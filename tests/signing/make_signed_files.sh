#!/bin/sh
# Makes the certificates and the signed programs that the signature tests
# verify, at test time, so that none is kept in the repository (certificates
# expire). Usage: make_signed_files.sh OUTPUT_DIR PROGRAM.exe
#
#   root.der            the test root the tests trust for their run
#   unsigned.exe        the program as built
#   signed.exe          signed by "Orvane Test Publisher" under the test root
#   signed-v2.exe       the same signer, another version of the file
#   other.exe           signed by "Other Test Publisher" under the test root
#   untrusted.exe       signed by "Untrusted Test Publisher" under a root nobody trusts
#   tampered.exe        signed.exe with one byte changed after signing
set -eu
out=$1
# Absolute before the script moves into the output folder.
program=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
rm -rf "$out"
mkdir -p "$out"
cd "$out"

cat > ca.cnf <<'CNF'
[req]
distinguished_name = dn
[dn]
[ca]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[leaf]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
CNF

root() { # name subject
  openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 2 -subj "/CN=$2" \
    -keyout "$1.key" -out "$1.pem" -config ca.cnf -extensions ca 2>/dev/null
}
leaf() { # name subject root
  openssl req -newkey rsa:2048 -nodes -sha256 -subj "/O=$2/CN=$2" -keyout "$1.key" -out "$1.csr" \
    -config ca.cnf 2>/dev/null
  openssl x509 -req -in "$1.csr" -CA "$3.pem" -CAkey "$3.key" -CAcreateserial -days 2 -sha256 \
    -extfile ca.cnf -extensions leaf -out "$1.pem" 2>/dev/null
}
sign() { # leaf input output description
  osslsigncode sign -certs "$1.pem" -key "$1.key" -h sha256 -n "$4" -in "$2" -out "$3" >/dev/null
}

root root "Orvane Test Root"
root stranger "Stranger Test Root"
leaf publisher "Orvane Test Publisher" root
leaf other "Other Test Publisher" root
leaf untrusted "Untrusted Test Publisher" stranger
openssl x509 -in root.pem -outform DER -out root.der

cp "$program" unsigned.exe
sign publisher unsigned.exe signed.exe "version 1"
sign publisher unsigned.exe signed-v2.exe "version 2"
sign other unsigned.exe other.exe "version 1"
sign untrusted unsigned.exe untrusted.exe "version 1"
cp signed.exe tampered.exe
# A byte of the headers' padding: covered by the signature's digest, harmless to run.
printf 'X' | dd of=tampered.exe bs=1 seek=1000 conv=notrunc 2>/dev/null
rm -f ./*.csr ./*.srl
echo "signed files made in $out"
