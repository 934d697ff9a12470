#!/usr/bin/env bash
# Makes the certificates of the loopback TLS server (LoopbackTlsServer), once; the results are
# committed, so tests need no openssl. Run from anywhere: writes into this script's folder.
#   authority.pem    a test certificate authority (its key is thrown away)
#   key.pem          the server's key, for every server certificate below
#   trusted.pem      localhost and 127.0.0.1, signed by the authority
#   wrong-name.pem   wrong-name.example only, signed by the authority
#   expired.pem      localhost and 127.0.0.1, signed by the authority, valid in the year 2000 only
#   self-signed.pem  localhost and 127.0.0.1, signed by its own key
# The others are valid from 2020 to 2120, whatever the clock of the machine that makes them.
set -euo pipefail

out="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

from=20200101000000Z
until=21200101000000Z
names="subjectAltName=DNS:localhost,IP:127.0.0.1"

# "openssl ca" is the one command of OpenSSL 3.0 that takes given dates.
mkdir new && : >index.txt && openssl rand -hex 8 >serial
cat >ca.cnf <<CNF
[ca]
default_ca = test
[test]
database = index.txt
new_certs_dir = new
serial = serial
default_md = sha256
policy = anything
unique_subject = no
[anything]
commonName = supplied
CNF
# <output> <subject> <subject's key> <signing key> <extensions> <start> <end> [-cert authority.pem | -selfsign]
issue() {
  printf '%s\n' "$5" >ext.cnf
  openssl req -new -sha256 -key "$3" -subj "/CN=$2" -out request.csr
  openssl ca -batch -notext -config ca.cnf -keyfile "$4" -in request.csr -startdate "$6" -enddate "$7" \
    -extfile ext.cnf -out "$1" "${@:8}"
}

authority="basicConstraints=critical,CA:TRUE
keyUsage=critical,keyCertSign,cRLSign"
server="basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=serverAuth"

openssl ecparam -name prime256v1 -genkey -noout -out authority-key.pem
openssl ecparam -name prime256v1 -genkey -noout | openssl pkcs8 -topk8 -nocrypt -out key.pem

issue authority.pem "Cadrix Test Authority" authority-key.pem authority-key.pem "$authority" "$from" "$until" -selfsign
issue trusted.pem trusted key.pem authority-key.pem "$server
$names" "$from" "$until" -cert authority.pem
issue wrong-name.pem wrong-name key.pem authority-key.pem "$server
subjectAltName=DNS:wrong-name.example" "$from" "$until" -cert authority.pem
issue expired.pem expired key.pem authority-key.pem "$server
$names" 20000101000000Z 20001231000000Z -cert authority.pem
# Signed by the server's own key; "openssl ca" needs no authority for that.
issue self-signed.pem self-signed key.pem key.pem "$server
$names" "$from" "$until" -selfsign

cp authority.pem key.pem trusted.pem wrong-name.pem expired.pem self-signed.pem "$out/"
