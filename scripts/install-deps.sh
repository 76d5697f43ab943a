#!/usr/bin/env bash
# Installs the Debian packages of scripts/packages.txt that are missing. As root through
# apt-get; otherwise prints the apt-get line and fails.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
missing=()
while read -r package; do
  [[ -z "$package" || "$package" == \#* ]] && continue
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done < "$here/packages.txt"

# Debian's ImageMagick policy forbids the PDF coder; the tests make PDF files with it, so the
# coder may write (never read: reading PDF runs Ghostscript on outside input).
allow_pdf_writing() {
  local policy
  for policy in /etc/ImageMagick-6/policy.xml /etc/ImageMagick-7/policy.xml; do
    [[ -f "$policy" ]] || continue
    grep -q 'rights="none" pattern="PDF"' "$policy" || continue
    if [[ $(id -u) -ne 0 ]]; then
      echo "ImageMagick may not write PDF files; as root run: bash $0" >&2
      return 1
    fi
    sed -i 's|<policy domain="coder" rights="none" pattern="PDF" />|<policy domain="coder" rights="write" pattern="PDF" />|' "$policy"
  done
}

if [[ ${#missing[@]} -eq 0 ]]; then
  allow_pdf_writing
  exit 0
fi
if [[ $(id -u) -ne 0 ]]; then
  echo "Missing packages; install them with:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}"
allow_pdf_writing
