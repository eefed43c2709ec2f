-- Starts dfnls, the language server of the game server's script definition
-- files, for the dfn buffers of Neovim (0.7 or later) with the built-in
-- client. In init.lua:
--
--   require('dfnls').setup()
--   require('dfnls').setup({ cmd = { '/usr/bin/dfnls' }, jobs = 4 })
--
-- Options, all optional:
--   cmd       the server's command line; default { 'dfnls' }, found in PATH
--   jobs      the number of threads the check of a data directory may use
--             (initializationOptions.jobs); default: the server's choice
--   root_dir  the workspace folder: a function of the buffer number or a
--             path; default: the current directory when the buffer is opened
--   debounce  milliseconds from an edit to its report to the server; default
--             150
-- One server runs per workspace folder; every dfn buffer below it attaches to
-- it.
local M = {}

local clients = {} -- workspace folder -> client id

local function workspace_of(buffer, options)
  local root = options.root_dir
  if type(root) == 'function' then
    root = root(buffer)
  end
  return (vim.fn.fnamemodify(root or vim.fn.getcwd(), ':p'):gsub('(.)/$', '%1'))
end

-- Attaches the buffer to the server of its workspace folder, starting it
-- when it does not run. Returns the client id, or nil when the server could
-- not be started.
function M.attach(buffer, options)
  options = options or {}
  local root = workspace_of(buffer, options)
  local id = clients[root]
  local client = id and vim.lsp.get_client_by_id(id)
  if client == nil or client.is_stopped() then
    id = vim.lsp.start_client({
      name = 'dfnls',
      cmd = options.cmd or { 'dfnls' },
      root_dir = root,
      init_options = options.jobs and { jobs = options.jobs } or nil,
      flags = { debounce_text_changes = options.debounce or 150 },
    })
    clients[root] = id
  end
  if id ~= nil then
    vim.lsp.buf_attach_client(buffer, id)
  end
  return id
end

-- Attaches every dfn buffer opened from now on.
function M.setup(options)
  local group = vim.api.nvim_create_augroup('dfnls', { clear = true })
  vim.api.nvim_create_autocmd('FileType', {
    group = group,
    pattern = 'dfn',
    callback = function(event)
      M.attach(event.buf, options)
    end,
  })
end

return M
