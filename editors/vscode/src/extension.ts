// Starts dfnls for the dfn documents of the workspace. The language client
// does the rest: it shows the server's diagnostics, hover, completion,
// outline and folding. The command "Check data directory" is the extension's
// own, registered at activation, so that it answers while the server starts,
// fails to start, or never answers: it then says why it cannot run the check.
import * as fs from 'fs';
import * as os from 'os';
import * as path from 'path';
import * as vscode from 'vscode';
import {
  DynamicFeature,
  ExecuteCommandRequest,
  LanguageClient,
  LanguageClientOptions,
  ServerOptions,
  State,
  StaticFeature,
  TransportKind,
} from 'vscode-languageclient/node';

const checkCommand = 'dfn.checkDataDirectory';
// How long the server may take to answer initialize before the user is told.
const answerSeconds = 5;

// The client without its handling of the server's commands: the one command
// the server offers is registered by the extension itself, and VS Code
// refuses a second registration of a name.
class DfnClient extends LanguageClient {
  override registerFeature(feature: StaticFeature | DynamicFeature<unknown>): void {
    if (
      'registrationType' in feature &&
      feature.registrationType.method === ExecuteCommandRequest.method
    ) {
      return;
    }
    super.registerFeature(feature);
  }
}

let client: DfnClient | undefined;
// What the command says instead of checking; undefined once the server runs
// and offers the check.
let unavailable: string | undefined = 'dfnls is not running.';

// The dfnls to start: the setting when given; otherwise the first dfnls on
// PATH, then in ~/.local/bin and /usr/local/bin, where an install from source
// puts it and which the PATH of a window started from a desktop often lacks.
function findServer(setting: string): string | undefined {
  if (setting !== '') {
    return setting;
  }
  const name = process.platform === 'win32' ? 'dfnls.exe' : 'dfnls';
  const folders = (process.env.PATH ?? '').split(path.delimiter).filter((folder) => folder !== '');
  folders.push(path.join(os.homedir(), '.local', 'bin'), '/usr/local/bin');
  for (const folder of folders) {
    const candidate = path.join(folder, name);
    try {
      fs.accessSync(candidate, fs.constants.X_OK);
      if (fs.statSync(candidate).isFile()) {
        return candidate;
      }
    } catch {
      // Not there, or not a program: the next folder.
    }
  }
  return undefined;
}

async function checkDataDirectory(): Promise<void> {
  if (client === undefined || unavailable !== undefined) {
    void vscode.window.showWarningMessage(
      `Cannot check the data directory: ${unavailable ?? 'dfnls is not running.'}`,
    );
    return;
  }
  try {
    await client.sendRequest(ExecuteCommandRequest.type, { command: checkCommand, arguments: [] });
  } catch (error) {
    const reason = error instanceof Error ? error.message : String(error);
    void vscode.window.showErrorMessage(`dfnls did not check the data directory: ${reason}`);
  }
}

function checkOffered(running: DfnClient): string | undefined {
  const advertised = running.initializeResult?.capabilities.executeCommandProvider?.commands;
  return advertised?.includes(checkCommand)
    ? undefined
    : 'This dfnls does not offer the data directory check.';
}

// Starts the client and keeps `unavailable` up to date, also when the server
// stops (the client restarts one that ends a few times, then gives up); tells
// the user when the server does not answer within answerSeconds, and keeps
// waiting.
async function startClient(started: DfnClient, command: string): Promise<void> {
  unavailable = `dfnls (started from "${command}") has not answered yet.`;
  started.onDidChangeState(({ newState }) => {
    if (newState === State.Running) {
      unavailable = checkOffered(started);
    } else if (newState === State.Stopped) {
      unavailable = `dfnls (started from "${command}") has stopped; the output "dfnls" says why.`;
    }
  });
  const timer = setTimeout(() => {
    unavailable =
      `dfnls (started from "${command}") has not answered in ${answerSeconds} seconds; ` +
      'check dfn.server.path.';
    void vscode.window.showWarningMessage(unavailable);
  }, answerSeconds * 1000);
  try {
    await started.start();
  } catch (error) {
    // The client may still start the server again; its state says so.
    const reason = error instanceof Error ? error.message : String(error);
    unavailable = `dfnls could not be started from "${command}" (set dfn.server.path): ${reason}`;
    void vscode.window.showErrorMessage(unavailable);
  } finally {
    clearTimeout(timer);
  }
}

export function activate(context: vscode.ExtensionContext): void {
  context.subscriptions.push(
    vscode.commands.registerCommand(checkCommand, checkDataDirectory),
    vscode.workspace.onDidChangeConfiguration((event) => {
      if (event.affectsConfiguration('dfn.server.path') || event.affectsConfiguration('dfn.jobs')) {
        void vscode.window.showInformationMessage(
          'The dfn settings take effect when the window is reloaded.',
        );
      }
    }),
  );

  const config = vscode.workspace.getConfiguration('dfn');
  const command = findServer(config.get<string>('server.path')?.trim() ?? '');
  if (command === undefined) {
    unavailable =
      'dfnls was not found on PATH, in ~/.local/bin or in /usr/local/bin: ' +
      'set dfn.server.path to the dfnls program.';
    void vscode.window.showErrorMessage(unavailable);
    return;
  }
  const jobs = config.get<number>('jobs', 0);
  const warnings = config.get<boolean | string[]>('warnings', true);
  const serverOptions: ServerOptions = { command, transport: TransportKind.stdio };
  const clientOptions: LanguageClientOptions = {
    documentSelector: [{ scheme: 'file', language: 'dfn' }],
    initializationOptions: jobs > 0 ? { jobs, warnings } : { warnings },
    // The server takes dfn.warnings from workspace/didChangeConfiguration.
    synchronize: { configurationSection: 'dfn' },
  };
  client = new DfnClient('dfn', 'dfnls', serverOptions, clientOptions);
  // Activation does not wait for the server: a server that never answers
  // would hold up every command of the extension.
  void startClient(client, command);
}

export async function deactivate(): Promise<void> {
  const running = client;
  client = undefined;
  // A client whose server never answered, or that gave up, has nothing to
  // stop, and says so by failing.
  if (running !== undefined && running.isRunning()) {
    await running.stop();
  }
}
