// The page's checker: the WebAssembly module in a worker of its own, so that
// the page never waits for a check. Each message is answered in turn.
import {load} from './dfn.js';

const ready = load();
ready.then(
    (dfn) => postMessage({kind: 'ready', version: dfn.version, categories: dfn.categories,
                          knownKeys: dfn.knownKeys, warningCodes: dfn.warningCodes ?? []}),
    (error) => postMessage({kind: 'failed', message: String(error && error.message || error)}));

onmessage = async ({data}) => {
  const dfn = await ready;
  try {
    if (data.kind === 'check') {
      const options = {path: data.path, category: data.category};
      if (data.warnings !== false) {
        options.warnings = data.warnings;
      }
      postMessage({kind: 'checked', id: data.id, faults: dfn.check(data.input, options)});
    } else if (data.kind === 'run' || data.kind === 'dump') {
      const {status, stdout, stderr} = data.kind === 'run' ? dfn.run(data.program, data.args, data.files) :
        dfn.dump(data.input, {path: data.path, category: data.category});
      postMessage({kind: 'ran', id: data.id, status, stdout, stderr}, [stdout.buffer, stderr.buffer]);
    }
  } catch (error) {
    postMessage({kind: 'error', id: data.id, message: String(error && error.message || error)});
  }
};
