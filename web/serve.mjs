// Serves a folder on 127.0.0.1 with the headers the page needs: its threads
// share memory, which browsers allow only to a page isolated from other
// origins (Cross-Origin-Opener-Policy and Cross-Origin-Embedder-Policy).
//
//   node web/serve.mjs DIR [PORT]   (8000 when none is given, 0 for a free one;
//                                   the address is printed)
import { createServer } from 'node:http';
import { createReadStream, promises as fs } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.json': 'application/json',
};

// Resolves with the listening server and its port; port 0 takes a free one.
export function serve(dir, port = 0) {
  const root = path.resolve(dir);
  const server = createServer(async (req, res) => {
    const headers = {
      'Cross-Origin-Opener-Policy': 'same-origin',
      'Cross-Origin-Embedder-Policy': 'require-corp',
      'Cross-Origin-Resource-Policy': 'same-origin',
      'Cache-Control': 'no-cache',
    };
    if (req.method !== 'GET' && req.method !== 'HEAD') {
      res.writeHead(405, { ...headers, Allow: 'GET, HEAD' });
      res.end();
      return;
    }
    let name;
    try {
      name = decodeURIComponent(new URL(req.url, 'http://localhost').pathname);
    } catch {
      res.writeHead(400, headers);
      res.end('bad request\n');
      return;
    }
    if (name.endsWith('/'))
      name += 'index.html';
    const file = path.resolve(root, '.' + path.posix.normalize(name));
    if (file !== root && !file.startsWith(root + path.sep)) {
      res.writeHead(403, headers);
      res.end('forbidden\n');
      return;
    }
    try {
      const st = await fs.stat(file);
      if (!st.isFile())
        throw new Error('not a file');
      res.writeHead(200, {
        ...headers,
        'Content-Type': types[path.extname(file)] || 'application/octet-stream',
        'Content-Length': st.size,
      });
      if (req.method === 'HEAD') {
        res.end();
        return;
      }
      createReadStream(file).on('error', () => res.destroy()).pipe(res);
    } catch {
      res.writeHead(404, { ...headers, 'Content-Type': 'text/plain' });
      res.end('not found\n');
    }
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve({ server, port: server.address().port }));
  });
}

if (import.meta.url === pathToFileURL(process.argv[1] || '').href) {
  const [dir, portArg] = process.argv.slice(2);
  if (!dir) {
    console.error('usage: node web/serve.mjs DIR [PORT]');
    process.exit(2);
  }
  const wanted = portArg === undefined ? 8000 : Number(portArg);
  if (!Number.isInteger(wanted) || wanted < 0 || wanted > 65535) {
    console.error(`serve.mjs: not a port number: ${portArg}`);
    process.exit(2);
  }
  try {
    await fs.access(path.join(dir, 'index.html'));
  } catch {
    console.error(`serve.mjs: ${dir} has no index.html (run make web first)`);
    process.exit(1);
  }
  serve(dir, wanted).then(({ port }) => {
    console.log(`Serving ${dir} at http://127.0.0.1:${port}/ (Ctrl+C stops)`);
  }, (e) => {
    console.error(`serve.mjs: cannot listen on 127.0.0.1:${wanted}: ${e.message}`);
    process.exit(1);
  });
}
