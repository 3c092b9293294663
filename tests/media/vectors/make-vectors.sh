#!/usr/bin/env bash
# Makes the known-answer vectors of this folder with the openssl command-line tool alone, so that
# they do not share a line of code with the program's decryptor or the tests' own encryptor.
# Run by hand; its output is committed and the tests never run it. The key pairs are made on the
# first run only and reused afterwards. OAEP is randomised, so a new run rewrites the trailers
# with other bytes; the heads, the plain output and vectors.txt come out the same.
set -euo pipefail
cd "$(dirname "$0")"

# Also written in tests/media/tst_knownanswers.cpp.
password='known answers, not a secret'
head_size=51200
slot_size=518

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ ! -f testkey.pem ]; then
    openssl genpkey -quiet -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -aes-256-cbc -pass "pass:$password" -out testkey.pem
    openssl pkey -in testkey.pem -passin "pass:$password" -pubout -out testkey.pub.pem
fi
if [ ! -f otherkey.pub.pem ]; then
    # Only its public half is kept: the vectors need a recipient the test cannot decrypt for.
    openssl genpkey -quiet -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$work/other.pem"
    openssl pkey -in "$work/other.pem" -pubout -out otherkey.pub.pem
fi

hex() { od -An -v -tx1 | tr -d ' \n'; }
sha256hex() { openssl dgst -sha256 -r | cut -c1-64; }
# A key identifier: the first 6 bytes of SHA-256 over the public key's PEM text, as
# `openssl pkey -pubout` writes it (the same writer the program uses).
identifier() { openssl dgst -sha256 -binary "$1" | head -c 6; }

# The body pattern: records of 15 decimal digits and a line feed counting up from 0, so that a
# byte out of place changes the digest. The test makes the same bytes.
pattern() { seq -f '%015.0f' 0 $((($1 + 15) / 16)) | head -c "$1"; }

# Content key, IV and plain head of one head file, derived from its name.
content_key() { printf 'content key %s' "$1" | openssl dgst -sha256 -binary; }
content_iv() { printf 'content iv %s' "$1" | openssl dgst -sha256 -binary | head -c 16; }
plain_head() {
    head -c "$head_size" /dev/zero | openssl enc -aes-256-ctr -K "$(printf 'plain head %s' "$1" | sha256hex)" \
        -iv 00000000000000000000000000000000
}
make_head() {
    content_key "$1" >"$work/$1.key"
    content_iv "$1" >"$work/$1.iv"
    plain_head "$1" >"$work/$1.plain"
    openssl enc -aes-256-cbc -nopad -K "$(hex <"$work/$1.key")" -iv "$(hex <"$work/$1.iv")" \
        -in "$work/$1.plain" -out "$1.head"
}

wrap() { # recipient public PEM, plain file
    openssl pkeyutl -encrypt -pubin -inkey "$1" -in "$2" \
        -pkeyopt rsa_padding_mode:oaep -pkeyopt rsa_oaep_md:sha256 -pkeyopt rsa_mgf1_md:sha256
}
# One slot: "own" or "other" wraps the head's content key and IV for that key pair and labels them
# with its identifier; "forged" wraps them for the other key but labels them with the test key's
# identifier; "unused" is random bytes.
slot() { # head name, kind
    local recipient=testkey.pub.pem label=testkey.pub.pem
    case "$2" in
    unused) openssl rand "$slot_size"; return ;;
    other) recipient=otherkey.pub.pem label=otherkey.pub.pem ;;
    forged) recipient=otherkey.pub.pem ;;
    esac
    wrap "$recipient" "$work/$1.key"
    wrap "$recipient" "$work/$1.iv"
    identifier "$label"
}
make_trailer() { # output file, head name, kinds of slots 0, 1 and 2
    local out=$1 head=$2
    shift 2
    for kind in "$@"; do slot "$head" "$kind"; done >"$out"
    [ "$(wc -c <"$out")" -eq $((3 * slot_size)) ]
}

make_head a
make_head b
make_trailer a.trailer a own unused unused
make_trailer a-other.trailer a other unused unused
make_trailer a-forged.trailer a forged unused unused
make_trailer b-slot2.trailer b unused unused own
make_trailer b-middle.trailer b other own other

# One manifest row: name, outcome, head name, body pattern bytes, hole bytes, trailer.
# The plain file is the plain head, then the pattern, then the hole's zero bytes.
row() {
    local name=$1 outcome=$2 head=$3 body=$4 hole=$5 trailer=$6 parts
    parts="$head.head"
    [ "$body" -eq 0 ] || parts+=",pattern:$body"
    [ "$hole" -eq 0 ] || parts+=",hole:$hole"
    parts+=",$trailer"
    if [ "$outcome" = success ]; then
        local digest
        digest=$({ cat "$work/$head.plain"; pattern "$body"; head -c "$hole" /dev/zero; } | sha256hex)
        echo "$name $outcome $((head_size + body + hole)) $digest $parts"
    else
        echo "$name $outcome - - $parts"
    fi
}

# Body data ends 10000 bytes past the head; the hole then runs to 5 MiB, a boundary of any file
# system block, so the key slots start on a block of their own and the body ends in a hole.
hole_end=$((5 * 1024 * 1024))

{
    echo "# Known-answer vectors of the encrypted media format, made by make-vectors.sh."
    echo "# key <hex>: identifier of testkey.pub.pem; other-key <hex>: of otherkey.pub.pem."
    echo "# <name> <outcome> <output size or -> <output SHA-256 or -> <input parts>"
    echo "# The input is its parts joined: NAME a file of this folder, NAME:N its first N bytes,"
    echo "# pattern:N the first N bytes of the body pattern, hole:N N bytes left as a hole."
    echo "key $(identifier testkey.pub.pem | hex)"
    echo "other-key $(identifier otherkey.pub.pem | hex)"
    for body in 0 1 15 16 17; do
        row "body-$body" success a "$body" 0 a.trailer
    done
    row slot-2-only success b 4099 0 b-slot2.trailer
    row slot-1-of-three success b 333 0 b-middle.trailer
    row body-crosses-copy-chunk success b $((1024 * 1024 + 17)) 0 b-slot2.trailer
    row body-ends-in-hole success b 10000 $((hole_end - head_size - 10000)) b-middle.trailer
    row other-key-only KeyError a 100 0 a-other.trailer
    row forged-identifier KeyError a 100 0 a-forged.trailer
    # One AES block short of head plus trailer: read naively, its slots and a 51200-byte head
    # that runs into them would still decrypt.
    echo "short-by-16 fileFormatError - - a.head:$((head_size - 16)),a.trailer"
} >vectors.txt
