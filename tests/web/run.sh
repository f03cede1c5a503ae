#!/usr/bin/env bash
# The browser test of the web page: puppeteer-core from the lockfile, installed
# beside the test in the build directory, then the test itself.
#   tests/web/run.sh PAGE_DIR HOST_BIN SOURCE_DIR WORK_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$4
npm_dir=$work-npm
mkdir -p "$npm_dir"
# npm ci only when the lockfile changed since the last install.
if ! cmp -s "$here/package-lock.json" "$npm_dir/package-lock.json" || [ ! -d "$npm_dir/node_modules" ]; then
  cp "$here/package.json" "$here/package-lock.json" "$npm_dir/"
  (cd "$npm_dir" && npm ci --no-audit --no-fund --loglevel=error)
fi
cp "$here/page_test.mjs" "$npm_dir/"
exec node "$npm_dir/page_test.mjs" "$@"
