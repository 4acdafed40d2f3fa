// The last step of laying out the page in build/web: writes the service worker (sw.js, from
// page/sw.js.in) naming this build by a digest of the page's files, then a .gz and a .br copy
// beside every text and WebAssembly file, for static servers that send a file's precompressed
// copy when the browser accepts it. A file is written only when its content changes.
//
//   node finish_page.cjs TEMPLATE WEB_DIR FILE...    (FILE: the page's files, in WEB_DIR)
'use strict';

const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');

const kCompressed = /\.(html|js|css|webmanifest|wasm)$/;

function writeIfChanged(file, content) {
  try {
    if (fs.readFileSync(file).equals(content)) return;
  } catch (error) {
    // not there yet
  }
  const scratch = `${file}.tmp`;
  fs.writeFileSync(scratch, content);
  fs.renameSync(scratch, file);
}

function main([template, webDir, ...files]) {
  const digest = crypto.createHash('sha256');
  for (const file of files) {
    digest.update(file);
    digest.update(fs.readFileSync(path.join(webDir, file)));
  }
  const worker = fs.readFileSync(template, 'utf8')
                     .replace('@BUILD@', digest.digest('hex').slice(0, 16))
                     .replace('@FILES@', JSON.stringify(['./', ...files]));
  writeIfChanged(path.join(webDir, 'sw.js'), Buffer.from(worker));

  for (const file of [...files, 'sw.js'].filter((name) => kCompressed.test(name))) {
    const content = fs.readFileSync(path.join(webDir, file));
    writeIfChanged(path.join(webDir, `${file}.gz`), zlib.gzipSync(content, { level: 9 }));
    writeIfChanged(path.join(webDir, `${file}.br`), zlib.brotliCompressSync(content, {
      params: {
        [zlib.constants.BROTLI_PARAM_QUALITY]: 11,
        [zlib.constants.BROTLI_PARAM_SIZE_HINT]: content.length,
      },
    }));
  }
}

try {
  main(process.argv.slice(2));
} catch (error) {
  console.error(`finish_page: ${error.message}`);
  process.exit(1);
}
