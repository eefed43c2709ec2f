// Starts dfnls for the dfn documents of the workspace. The language client
// does the rest: it shows the server's diagnostics, hover, completion,
// outline and folding, and registers the commands the server advertises
// (dfn.checkDataDirectory, "Check data directory").
import * as vscode from 'vscode';
import {
  LanguageClient,
  LanguageClientOptions,
  ServerOptions,
  TransportKind,
} from 'vscode-languageclient/node';

const checkCommand = 'dfn.checkDataDirectory';
let client: LanguageClient | undefined;

export async function activate(context: vscode.ExtensionContext): Promise<void> {
  const config = vscode.workspace.getConfiguration('dfn');
  const command = config.get<string>('server.path')?.trim() || 'dfnls';
  const jobs = config.get<number>('jobs', 0);
  const warnings = config.get<boolean | string[]>('warnings', true);

  const serverOptions: ServerOptions = { command, transport: TransportKind.stdio };
  const clientOptions: LanguageClientOptions = {
    documentSelector: [{ scheme: 'file', language: 'dfn' }],
    initializationOptions: jobs > 0 ? { jobs, warnings } : { warnings },
    // The server takes dfn.warnings from workspace/didChangeConfiguration.
    synchronize: { configurationSection: 'dfn' },
  };
  client = new LanguageClient('dfn', 'dfnls', serverOptions, clientOptions);
  context.subscriptions.push(
    vscode.workspace.onDidChangeConfiguration((event) => {
      if (event.affectsConfiguration('dfn.server.path') || event.affectsConfiguration('dfn.jobs')) {
        void vscode.window.showInformationMessage(
          'The dfn settings take effect when the window is reloaded.',
        );
      }
    }),
  );
  let missing = 'dfnls is not running.';
  try {
    await client.start();
    missing = 'This dfnls does not offer the data directory check.';
  } catch (error) {
    client = undefined;
    const reason = error instanceof Error ? error.message : String(error);
    void vscode.window.showErrorMessage(
      `dfnls could not be started from "${command}" (set dfn.server.path): ${reason}`,
    );
  }
  // The client registers the server's commands; where the server did not
  // advertise the check, the command says so instead of being unknown.
  const advertised = client?.initializeResult?.capabilities.executeCommandProvider?.commands;
  if (!advertised?.includes(checkCommand)) {
    context.subscriptions.push(
      vscode.commands.registerCommand(checkCommand, () => {
        void vscode.window.showWarningMessage(missing);
      }),
    );
  }
}

export async function deactivate(): Promise<void> {
  if (client !== undefined) {
    await client.stop();
    client = undefined;
  }
}
