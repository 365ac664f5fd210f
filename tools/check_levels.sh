#!/usr/bin/env bash
# Proves what each processor level executes: disassembles the given shared libraries and fails on
# any instruction beyond the level a function's code is compiled for, and on any fused
# multiply-add anywhere. Also keeps Highway's always-fusing MulAdd family out of the sources.
#   tools/check_levels.sh [--objdump TOOL] LIBRARY...
# Levels by namespace: N_SSSE3 may use up to SSSE3, N_SSE4 up to SSE4.1, N_AVX2 up to AVX2
# (with BMI1/2); everything else (the reference, level-1 SSE2 kernels) plain SSE2. On 64-bit
# ARM every function may use NEON, and none a fused multiply-add.
set -euo pipefail
objdump=objdump
if [[ "${1:-}" == --objdump ]]; then
  objdump="$2"
  shift 2
fi
(($#)) || { echo "usage: $0 [--objdump TOOL] LIBRARY..." >&2; exit 2; }
root="$(cd "$(dirname "$0")/.." && pwd)"

status=0
if fused="$(grep -rnE '\b(MulAdd|MulSub|NegMulAdd|NegMulSub|MulAddSub)\b' "$root/primitives" \
    "$root/platform" "$root/ops" "$root/frame" "$root/file" "$root/yuv" \
    --include='*.cpp' --include='*.h' 2> /dev/null)"; then
  echo "check_levels: Highway's fused multiply-add operations fuse whatever -ffp-contract says:"
  echo "$fused"
  status=1
fi

for library in "$@"; do
  if "$objdump" -f "$library" | grep -q aarch64; then
    # 64-bit ARM: NEON is the one level; what must never appear is a fused multiply-add
    # (GCC contracts by default there; the build says -ffp-contract=off).
    if fused="$("$objdump" -d -C --no-show-raw-insn "$library" | awk '
        /^[0-9a-f]+ <.*>:$/ { name = $0; next }
        /^ +[0-9a-f]+:\t(fn?m(add|sub)|fml[as]l?2?|bfml)[ \t]/ { print name ": " $0 }')"; [[ -n "$fused" ]]; then
      echo "$library executes fused multiply-adds:"
      echo "$fused" | head -20
      status=1
    fi
    continue
  fi
  "$objdump" -d -C --no-show-raw-insn "$library" | awk -v library="$library" '
    BEGIN {
      sse3 = "^(addsubp[sd]|haddp[sd]|hsubp[sd]|lddqu|movddup|movshdup|movsldup|fisttp)"
      ssse3 = "^(pabs[bwd]|palignr|phadd(w|d|sw)|phsub(w|d|sw)|pmaddubsw|pmulhrsw|pshufb|psign[bwd])$"
      sse41 = "^(blendv?p[sd]|dpp[sd]|extractps|insertps|movntdqa|mpsadbw|packusdw|pblendvb|pblendw|" \
              "pcmpeqq|pextr[bdq]|phminposuw|pinsr[bdq]|pmax(sb|sd|ud|uw)|pmin(sb|sd|ud|uw)|" \
              "pmov[sz]x(bw|bd|bq|wd|wq|dq)|pmuldq|pmulld|ptest|round[ps][sd])$"
      sse42 = "^(pcmpgtq|pcmp[ei]str[im]|crc32[bwlq]?)$"
      never = "^(popcnt|lzcnt|aes|pclmul|vaes|vpclmul|vcvtph2ps|vcvtps2ph|vfn?m(add|sub)|vp4|vpdp|vpmadd52)"
    }
    /^[0-9a-f]+ <.*>:$/ {
      name = $0
      sub(/^[0-9a-f]+ </, "", name); sub(/>:$/, "", name)
      level = "sse2"
      if (name ~ /N_SSSE3::/) level = "ssse3"
      else if (name ~ /N_SSE4::/) level = "sse4"
      else if (name ~ /N_AVX2::/) level = "avx2"
      else if (name ~ /::sse41::/) level = "sse4"  # hand-written kernels not yet moved to Highway
      else if (name ~ /::avx2::/) level = "avx2"
      next
    }
    /^ +[0-9a-f]+:\t/ {
      split($0, parts, "\t")
      instruction = parts[2]
      mnemonic = instruction
      sub(/ .*/, "", mnemonic)
      if (mnemonic ~ /^(rex|data16|lock|rep|repz|repnz|notrack|bnd|cs|ds|addr32)/ && split(instruction, words, " ") > 1)
        mnemonic = words[2]
      beyond = ""
      if (mnemonic ~ never) beyond = "outside every level"
      else if (instruction ~ /%zmm|%k[0-7]|%[xy]mm(1[6-9]|2[0-9]|3[01])\b|\{%k/) beyond = "AVX-512"
      else if (level != "avx2" && (mnemonic ~ /^v/ || instruction ~ /%ymm/)) beyond = "AVX"
      else if (level != "avx2" && mnemonic ~ /^(andn|bextr|blsi|blsmsk|blsr|bzhi|mulx|pdep|pext|rorx|sarx|shlx|shrx)$/) beyond = "BMI"
      else if ((level == "sse2" || level == "ssse3" || level == "sse4") && mnemonic ~ sse42) beyond = "SSE4.2"
      else if ((level == "sse2" || level == "ssse3") && mnemonic ~ sse41) beyond = "SSE4.1"
      else if (level == "sse2" && mnemonic ~ ssse3) beyond = "SSSE3"
      else if (level == "sse2" && mnemonic ~ sse3) beyond = "SSE3"
      if (beyond != "") {
        printf "%s: %s (level %s) executes %s: %s\n", library, name, level, beyond, instruction
        bad = 1
      }
    }
    END { exit bad }' || status=1
done
exit "$status"
