" The game server's script definition files: // comments, folding by sections.
if exists('b:did_ftplugin')
  finish
endif
let b:did_ftplugin = 1

setlocal commentstring=//\ %s
setlocal comments=://
setlocal formatoptions-=t formatoptions+=croql
let b:undo_ftplugin = 'setlocal commentstring< comments< formatoptions<'

" Each section folds from its header line to its closing brace; set
" g:dfn_no_folding to keep your own 'foldmethod'. The folds start open, so
" that no faulty line hides in a closed one (zM closes them), unless
" 'foldlevelstart' says how they start.
if !get(g:, 'dfn_no_folding', 0)
  setlocal foldmethod=expr foldexpr=dfn#fold(v:lnum)
  let b:undo_ftplugin .= ' foldmethod< foldexpr<'
  if &foldlevelstart < 0
    setlocal foldlevel=99
    let b:undo_ftplugin .= ' foldlevel<'
  endif
endif
