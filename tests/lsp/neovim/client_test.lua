-- Neovim's built-in LSP client (0.7) against dfnls: a faulty file with text
-- that is not ASCII, its diagnostics, hover, document symbols, an edit and
-- the close. Run as
--   nvim --headless --clean -n -u NONE -i NONE -c 'luafile THIS'
-- with $DFN_DFNLS the server and $DFN_WORK a folder to write the file in.
-- Exits with status 0 when every check passes; with 1 (cquit) and the
-- failures on standard error otherwise, also when a Lua error is raised.
local failures = {}
local function expect(what, actual, expected)
  if not vim.deep_equal(actual, expected) then
    table.insert(failures, what .. ': ' .. vim.inspect(actual) .. ', expected ' .. vim.inspect(expected))
  end
end

local function wait_for(what, condition)
  if not vim.wait(10000, condition, 10) then
    error('timed out waiting for ' .. what)
  end
end

local function run()
  local path = os.getenv('DFN_WORK') .. '/caf\195\169.dfn'
  -- Line 2 holds é (two bytes, one UTF-16 unit) and an emoji (four bytes,
  -- two units): the header inside the section ends at UTF-16 column 11,
  -- which Neovim shows as byte column 15.
  vim.fn.writefile({ '[Caf\195\169]', '{', '  [\195\169p\195\169e] \240\159\152\128', 'NAME=t\195\169', '   ', '}', '{' }, path)
  vim.cmd('edit ' .. vim.fn.fnameescape(path))
  local buffer = vim.api.nvim_get_current_buf()
  vim.bo[buffer].filetype = 'dfn' -- with -u NONE nothing sets it

  local id = vim.lsp.start_client({
    name = 'dfnls',
    cmd = { os.getenv('DFN_DFNLS') },
    root_dir = os.getenv('DFN_WORK'),
    flags = { debounce_text_changes = 0 },
  })
  vim.lsp.buf_attach_client(buffer, id)
  local client = vim.lsp.get_client_by_id(id)
  wait_for('initialize', function() return client.initialized end)
  expect('position encoding offered', client.offset_encoding, 'utf-16')

  wait_for('diagnostics', function() return #vim.diagnostic.get(buffer) > 0 end)
  local shown = vim.diagnostic.get(buffer)
  table.sort(shown, function(a, b) return a.lnum < b.lnum end)
  local got = {}
  for _, d in ipairs(shown) do
    table.insert(got, { d.lnum, d.col, d.end_lnum, d.end_col, d.severity, d.code, d.message })
  end
  local E, W = vim.diagnostic.severity.ERROR, vim.diagnostic.severity.WARN
  expect('diagnostics', got, {
    { 2, 0, 2, 15, E, 'header-in-section',
      "Section header found while in section or after sectionheader 'Caf\195\169' at line 2 in file: " .. path },
    { 4, 0, 4, 3, W, 'blank-key',
      'Line of blanks loaded as an entry with a blank key (remove the blanks, also those before a comment)' },
    { 6, 0, 6, 1, E, 'start-before-header', 'Section start found before section header at line: 6 in file: ' .. path },
  })

  local hover = vim.lsp.buf_request_sync(buffer, 'textDocument/hover',
    { textDocument = { uri = vim.uri_from_bufnr(buffer) }, position = { line = 3, character = 1 } }, 5000)
  local value = hover and hover[id] and hover[id].result and hover[id].result.contents.value or ''
  expect('hover starts with the tag', value:sub(1, 17), '**NAME**: tag 115')
  expect('hover shows the converted text',
    value:find('"convertedText":"t\195\169"', 1, true) ~= nil, true)

  local symbols = vim.lsp.buf_request_sync(buffer, 'textDocument/documentSymbol',
    { textDocument = { uri = vim.uri_from_bufnr(buffer) } }, 5000)
  local list = symbols and symbols[id] and symbols[id].result or {}
  expect('symbol count', #list, 1)
  if list[1] then
    expect('symbol name', list[1].name, 'Caf\195\169')
    expect('symbol range', list[1].range, { start = { line = 0, character = 0 }, ['end'] = { line = 5, character = 1 } })
    expect('symbol children', #list[1].children, 2)
  end

  -- An edit after the é of line 0: Neovim sends its range in UTF-16 units
  -- (the "]" is at unit 5, byte 6).
  vim.api.nvim_buf_set_text(buffer, 0, 6, 0, 7, {})
  wait_for('the invalid header', function()
    local now = vim.diagnostic.get(buffer)
    return #now > 0 and now[1].code == 'invalid-header'
  end)
  expect('invalid header', vim.diagnostic.get(buffer)[1].message,
    'Invalid header found at line: 0 in file: ' .. path .. ' header was: [Caf\195\169')
  vim.api.nvim_buf_set_text(buffer, 0, 6, 0, 6, { ']' })

  -- Whole lines go, the final newline in the ranges: the file is clean.
  vim.api.nvim_buf_set_lines(buffer, 6, 7, false, {})
  vim.api.nvim_buf_set_lines(buffer, 2, 3, false, {})
  vim.api.nvim_buf_set_lines(buffer, 3, 4, false, {})
  wait_for('the mended file', function() return #vim.diagnostic.get(buffer) == 0 end)
  expect('text sent', vim.api.nvim_buf_get_lines(buffer, 0, -1, false), { '[Caf\195\169]', '{', 'NAME=t\195\169', '}' })

  -- The file is left faulty again, then closed: nothing stays behind.
  vim.api.nvim_buf_set_lines(buffer, 0, 0, false, { '}' })
  wait_for('the new fault', function() return #vim.diagnostic.get(buffer) == 1 end)
  vim.lsp.stop_client(id)
  wait_for('the client to stop', function() return client.is_stopped() end)
end

local ok, err = xpcall(run, debug.traceback)
if not ok then
  table.insert(failures, 'error: ' .. tostring(err))
end
if #failures == 0 then
  vim.cmd('qall!')
else
  io.stderr:write(table.concat(failures, '\n') .. '\n')
  vim.cmd('cquit!')
end
