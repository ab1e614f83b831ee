// Stand-in tools for the walks through the wizard: a Node.js runtime (served as the download, or
// placed where the installer puts it), whose npx signs in at once by writing the token file where
// mcp-remote keeps it; Foundry VTT with its data folder, the MCP server and the bridge module; an
// Obsidian vault list. Shared by the browser walks and the desktop walk.
import { createServer } from 'node:http';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, writeFileSync, readFileSync, chmodSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';

export const NODE_DOWNLOAD_PATH = '/dist/v22.15.0/node-v22.15.0-win-x64.zip';
const NODE_ARCHIVE_PREFIX = 'node-v22.15.0-win-x64';

// node.exe: runs the script it is given with /bin/sh, and is padded past the installer's size
// rule for a real runtime (the shell stops reading at the exec).
const STAND_IN_NODE = `#!/bin/sh\nexec /bin/sh "$@"\n#${'-'.repeat(1_000_100)}\n`;

// npx: "mcp-remote-client ENDPOINT" is a sign-in that succeeds at once: the token file goes where
// mcp-remote keeps it, named by the MD5 of the endpoint text.
const STAND_IN_NPX = `# stand-in npx-cli.js
endpoint=
while [ $# -gt 0 ]; do
  [ "$1" = mcp-remote-client ] && endpoint=$2
  shift
done
[ -n "$endpoint" ] || { echo "stand-in npx: nothing to run" >&2; exit 1; }
key=$(printf %s "$endpoint" | md5sum | cut -d' ' -f1)
dir="$HOME/.mcp-auth/mcp-remote-0.1.29"
mkdir -p "$dir"
printf '{"access_token":"stand-in-%s","token_type":"Bearer","expires_in":3600}' "$key" > "$dir/\${key}_tokens.json"
echo "Signed in to $endpoint"
`;

function write(path, text, mode) {
  mkdirSync(dirname(path), { recursive: true });
  writeFileSync(path, text);
  if (mode) chmodSync(path, mode);
}

function writeRuntime(dir) {
  write(join(dir, 'node.exe'), STAND_IN_NODE, 0o755);
  write(join(dir, 'node_modules/npm/bin/npx-cli.js'), STAND_IN_NPX);
  write(join(dir, 'node_modules/npm/bin/npm-cli.js'), 'exit 0\n');
}

// The runtime as Node.js ships it for Windows: one zip with the versioned folder.
export function runtimeZip() {
  const work = mkdtempSync(join(tmpdir(), 'brimor-runtime-'));
  try {
    writeRuntime(join(work, NODE_ARCHIVE_PREFIX));
    execFileSync('zip', ['-qrX', 'node.zip', NODE_ARCHIVE_PREFIX], { cwd: work });
    return readFileSync(join(work, 'node.zip'));
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
}

// The runtime where the installer leaves it (for the desktop program, which downloads from the
// real address).
export function installRuntime(sandbox) {
  writeRuntime(join(sandbox.local, 'ai.tolvenka.brimor/runtime/node'));
}

// A loopback server for the downloads: path -> bytes; anything else is a 404.
export function startDownloadServer(routes) {
  return new Promise((resolve) => {
    const server = createServer((req, res) => {
      const body = routes[req.url.split('?')[0]];
      if (!body) {
        res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found');
        return;
      }
      res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': body.length }).end(body);
    });
    server.listen(0, '127.0.0.1', () =>
      resolve({ url: `http://127.0.0.1:${server.address().port}`, close: () => server.close() }),
    );
  });
}

// Foundry VTT run once (its options name the data folder), with the MCP server and the bridge
// module already installed.
export function installFoundry(sandbox) {
  const data = join(sandbox.root, 'FoundryData');
  write(join(sandbox.home, 'AppData/Local/FoundryVTT/Config/options.json'), JSON.stringify({ dataPath: data }));
  write(join(data, 'Data/modules/foundry-mcp-bridge/module.json'), JSON.stringify({ id: 'foundry-mcp-bridge' }));
  const server = join(sandbox.local, 'ai.tolvenka.brimor/tools/foundry-mcp/dist');
  write(join(server, 'index.js'), '// stand-in server\n');
  write(join(server, 'backend.bundle.cjs'), '// stand-in backend\n');
  return data;
}

// Obsidian's own list of vaults, each vault an existing folder.
export function writeObsidianVaults(sandbox, names) {
  const vaults = {};
  const paths = names.map((name, i) => {
    const path = join(sandbox.root, 'vaults', name);
    mkdirSync(join(path, '.obsidian'), { recursive: true });
    vaults[`v${i}`] = { path, ts: 1700000000000 + i };
    return path;
  });
  write(join(sandbox.roaming, 'obsidian/obsidian.json'), JSON.stringify({ vaults }));
  return paths;
}
