" The game server's script definition files.
autocmd BufNewFile,BufRead *.dfn setfiletype dfn
