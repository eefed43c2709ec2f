-- Starts dfnls for a faulty file the way a user's init.lua does and checks
-- the diagnostics Neovim shows. Run as
--   nvim --headless -n -u NONE -i NONE -c 'luafile THIS'
-- with the Vim files' folder in $DFN_VIM_DIR and dfnls on PATH. The server is
-- started by the lua/dfnls.lua module, or, with $DFN_GUIDE naming the editors
-- guide, by the guide's snippet for the built-in client alone: its Lua block
-- that calls vim.lsp.start_client. Exits with status 0 when every check
-- passes, 1 with the failures on standard error otherwise.
local failures = {}
local function expect(what, actual, expected)
  if actual ~= expected then
    table.insert(failures, what .. ': ' .. vim.inspect(actual) .. ', expected ' .. vim.inspect(expected))
  end
end

local function run()
  local here = vim.fn.fnamemodify(debug.getinfo(1, 'S').source:sub(2), ':p:h')
  vim.opt.runtimepath:prepend(os.getenv('DFN_VIM_DIR'))
  vim.cmd('filetype plugin on')
  local guide = os.getenv('DFN_GUIDE')
  if guide == nil then
    require('dfnls').setup({ jobs = 2, debounce = 0 })
  else
    local text = table.concat(vim.fn.readfile(guide), '\n')
    local snippet
    for block in text:gmatch('```lua\n(.-)```') do
      if block:find('vim.lsp.start_client', 1, true) then
        snippet = block
      end
    end
    if snippet == nil then
      error('no Lua block with vim.lsp.start_client in ' .. guide)
    end
    assert(loadstring(snippet, 'the snippet of ' .. guide))()
  end

  local path = here .. '/fixtures/faults.dfn'
  vim.cmd('edit ' .. vim.fn.fnameescape(path))
  local buffer = vim.api.nvim_get_current_buf()
  expect('filetype', vim.bo[buffer].filetype, 'dfn')

  -- Neovim lists a buffer's client only once the server has answered
  -- initialize.
  local client
  if not vim.wait(10000, function()
    client = select(2, next(vim.lsp.buf_get_clients(buffer)))
    return client ~= nil and client.initialized
  end, 10) then
    error('no initialized client attached to the dfn buffer')
  end
  expect('client name', client.name, 'dfnls')
  if not vim.wait(10000, function() return #vim.diagnostic.get(buffer) > 0 end, 10) then
    error('no diagnostics for ' .. path)
  end

  -- Every fault and warning of the file, by line (from 0) and severity.
  local ERROR, WARN = vim.diagnostic.severity.ERROR, vim.diagnostic.severity.WARN
  local expected = {
    { 1, ERROR, 'Section start found before section header at line: 1 in file: ' .. path },
    { 4, ERROR, "Section header found while in section or after sectionheader 'A' at line 4 in file: " .. path },
    -- From the open section's { to the end of the document.
    { 5, ERROR, 'End of file before closing section found: ' .. path },
    { 5, WARN, 'Section \'A\' opened at line 3 dropped with its entries by a second "{" (end it with "}" first)' },
  }
  local shown = vim.diagnostic.get(buffer)
  table.sort(shown, function(a, b)
    if a.lnum ~= b.lnum then
      return a.lnum < b.lnum
    end
    return a.severity < b.severity
  end)
  expect('diagnostic count', #shown, #expected)
  for index, want in ipairs(expected) do
    local got = shown[index] or {}
    expect('line of diagnostic ' .. index, got.lnum, want[1])
    expect('severity of diagnostic ' .. index, got.severity, want[2])
    expect('message of diagnostic ' .. index, got.message, want[3])
    expect('source of diagnostic ' .. index, got.source, 'dfncheck')
  end

  -- Mending the file clears its diagnostics.
  vim.api.nvim_buf_set_lines(buffer, 0, -1, false, { '[A]', '{', 'NAME=a', '}' })
  if not vim.wait(10000, function() return #vim.diagnostic.get(buffer) == 0 end, 10) then
    table.insert(failures, 'diagnostics left after the file was mended: '
      .. vim.inspect(vim.diagnostic.get(buffer)))
  end
end

local ok, err = xpcall(run, debug.traceback)
if not ok then
  table.insert(failures, 'error: ' .. tostring(err))
end
for _, client in ipairs(vim.lsp.get_active_clients()) do
  client.stop()
end
if #failures == 0 then
  vim.cmd('qall!')
else
  io.stderr:write(table.concat(failures, '\n') .. '\n')
  vim.cmd('cquit!')
end
